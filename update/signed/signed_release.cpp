/*
 * Implements the signed release check around one ReleaseStatement. FetchList sets a floor from
 * minRelease and the number recorded in ./config.ini (ignored when preloaded), lets the statement
 * fetch and judge the list, and refuses a list that lacks the game program or, when preloaded, is
 * not above live. Only an accepted, non-preloaded release is recorded. NextRelease builds a
 * preloaded check whose live is the accepted number. Archive and file judges wrap the statement's
 * judges in BackgroundJudge.
 */
#include "update/signed/signed_release.h"
#include <windows.h>
#include <vector>
#include "common/path_folder.h"
#include "rules/key_value_list.h"
#include "update/plain_release.h"
#include "update/signed/background_judge.h"
#include "update/signed/program_key.h"

static const char GameProgram[] = "korvan.exe";

// Returns the working folder, or "" when the system can't tell it.
static std::string WorkingFolder()
{
    char path[MAX_PATH];
    // A result of 0 is failure, and one not below the buffer size is the size needed, so both give
    // "".
    DWORD length = GetCurrentDirectoryA(sizeof path, path);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

// Returns true when a file (not a folder) named name is in the folder that
// getFolder gives.
static bool IsInFolder(UINT (WINAPI* getFolder)(LPSTR, UINT), const std::string& name)
{
    char folder[MAX_PATH];
    UINT length = getFolder(folder, sizeof folder);
    if (length == 0 || length >= sizeof folder)
        return false;
    std::string path(folder, length);
    // A backslash is added only when FolderLength counts fewer bytes than the whole path, so no
    // second separator is appended.
    if (FolderLength(path.c_str()) != path.size())
        path += '\\';
    DWORD attributes = GetFileAttributesA((path + name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Raises the release recorded for the key of keyId, [STATUS] RELEASE.<key id>
// of ./config.ini, to number; a higher one stays.
static void RecordRelease(const std::string& keyId, uint32_t number)
{
    static const char ConfigFile[] = "./config.ini";
    // Only a higher number is written: with 7 recorded, 7 or 6 leaves the file as it is.
    if (keyId.empty() || number <= RecordedRelease(keyId))
        return;
    char release[16];
    // Sixteen bytes hold the ten digits of any 32-bit number and the NUL.
    wsprintfA(release, "%lu", static_cast<unsigned long>(number));
    WritePrivateProfileStringA("STATUS", ("RELEASE." + keyId).c_str(), release, ConfigFile);
    // All-null arguments flush the profile cache so the record reaches the disk.
    WritePrivateProfileStringA(NULL, NULL, NULL, ConfigFile);
}

SignedRelease::SignedRelease(const std::string& publicKeyPem, uint32_t minRelease, TextBatch* texts)
    : publicKeyPem(publicKeyPem), statement(publicKeyPem, texts), minRelease(minRelease)
{
}

SignedRelease::SignedRelease(const std::string& publicKeyPem, Preloaded above)
    : publicKeyPem(publicKeyPem), statement(publicKeyPem), minRelease(0), preloaded(true), live(above.live)
{
}

std::unique_ptr<ReleaseCheck> SignedRelease::NextRelease() const
{
    // The new check gets no TextBatch, so it fetches its texts one after another.
    return std::unique_ptr<ReleaseCheck>(new SignedRelease(publicKeyPem, Preloaded{statement.ReleaseNumber()}));
}

int SignedRelease::FetchList(const std::string& baseUrl, std::string* list)
{
    // With 5 recorded and minRelease 8 the floor is 8; a preloaded check starts from minRelease
    // alone, which is 0.
    uint32_t floor = preloaded ? 0 : RecordedRelease(statement.KeyId());
    if (floor < minRelease)
        floor = minRelease;
    refused = "md5.txt";
    int result = statement.FetchStatement(baseUrl, floor, list);
    // Strictly above live: with live 12, release 12 is refused.
    if (result == ListAccepted && preloaded && statement.ReleaseNumber() <= live)
        result = ListRefused;
    // The list must hold the game program as a key of its &-separated name=value pairs.
    if (result == ListAccepted && ParseKeyValueList(*list, "&", "=").count(GameProgram) == 0) {
        refused = GameProgram;
        result = ListRefused;
    }
    // Nothing but an accepted list is ever parsed.
    if (result != ListAccepted)
        list->clear();
    else if (!preloaded)
        RecordRelease(statement.KeyId(), statement.ReleaseNumber());
    return result;
}

bool SignedRelease::TakesLibraryAsCurrent(const std::string& name) const
{
    // A name present in the working folder is compared like any file instead.
    if (!IsLibraryName(name) || GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    return IsInFolder(GetSystemDirectoryA, name) || IsInFolder(GetWindowsDirectoryA, name);
}

std::unique_ptr<ArchiveJudge> SignedRelease::JudgeArchive(const std::string& name) const
{
    // Hashed beside the download rather than after it.
    return std::unique_ptr<ArchiveJudge>(new BackgroundJudge(statement.JudgeArchive(name)));
}

std::unique_ptr<ArchiveJudge> SignedRelease::JudgeReleaseFile(const std::string& file) const
{
    return std::unique_ptr<ArchiveJudge>(new BackgroundJudge(statement.JudgeFile(file)));
}

bool SignedRelease::AcceptedByProgram(HANDLE program, std::string* why)
{
    std::vector<std::string> keys;
    // Any nonzero result means the resources could not be read, whatever keys were gathered.
    if (ProgramReleaseKeys(program, &keys) != 0)
        *why = "is no program whose resources can be read";
    else if (keys.size() != 1)
        *why = keys.empty() ? "carries no release key" : "carries more than one release key";
    else
        return statement.AcceptedBy(keys[0], why);
    return false;
}

std::string SignedRelease::GamePath() const
{
    std::string folder = WorkingFolder();
    // When the working folder is unknown the bare relative name is returned.
    if (!folder.empty() && FolderLength(folder.c_str()) != folder.size())
        folder += '\\';
    return folder + GameProgram;
}
