#include "update/self_update/own_program.h"
#include <windows.h>
#include <stdlib.h>
#include "update/launcher_restart.h"
#include "common/ansi_lead_byte.h"
#include "common/scoped_win.h"
#include "common/path_folder.h"
#include "log/log_printf.h"
#include "rules/file_name_check.h"

std::string AsideName(const std::string& program)
{
    return program + ".replaced";
}

// Returns the running program's path as the system gave it; empty when it
// doesn't fit.
static std::string ModuleFileName()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    return length > 0 && length < sizeof path ? std::string(path) : std::string();
}

// Returns path with every short (8.3) component in its long form, or path as
// it is when that can't be done.
static std::string LongPath(const std::string& path)
{
    char longer[MAX_PATH];
    DWORD length = path.empty() ? 0 : GetLongPathNameA(path.c_str(), longer, sizeof longer);
    return length > 0 && length < sizeof longer ? std::string(longer) : path;
}

// Returns true when path and the file held open in file are the same file:
// the same volume and file index, whatever names lead to them.
static bool IsSameFile(const std::string& path, const BY_HANDLE_FILE_INFORMATION& file)
{
    FileHandle other(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                 OPEN_EXISTING, 0, NULL));
    BY_HANDLE_FILE_INFORMATION info;
    return other.IsOpen() && GetFileInformationByHandle(other.handle, &info) &&
           info.dwVolumeSerialNumber == file.dwVolumeSerialNumber && info.nFileIndexHigh == file.nFileIndexHigh &&
           info.nFileIndexLow == file.nFileIndexLow;
}

OwnProgram::OwnProgram(bool besideConfig) : OwnProgram(besideConfig, ModuleFileName())
{
}

OwnProgram::OwnProgram(bool besideConfig, const std::string& path)
    : program(LongPath(path)), besideConfig(besideConfig)
{
    // The variable holds the id of the launcher that started this one: it
    // still runs for a moment, and its program can't be removed until it ends.
    char value[16];
    DWORD given = GetEnvironmentVariableA(LauncherRestartedVariable, value, sizeof value);
    restarted = given != 0;
    if (restarted && given < sizeof value) {
        ObjectHandle previous(OpenProcess(SYNCHRONIZE, FALSE, strtoul(value, NULL, 10)));
        if (previous.IsOpen())
            WaitForSingleObject(previous.handle, 5000);
    }
    // The game and anything else this launcher starts don't inherit it.
    SetEnvironmentVariableA(LauncherRestartedVariable, NULL);
    if (!program.empty() && DeleteFileA(AsideName(program).c_str()))
        LogPrintf("SELFUPDATE removed %s\r\n", AsideName(program).c_str());
}

std::string OwnProgram::OwnName(const Manifest& list)
{
    installed.clear();
    if (!besideConfig || program.empty())
        return std::string();
    FileHandle self(CreateFileA(program.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, 0, NULL));
    BY_HANDLE_FILE_INFORMATION info;
    char folder[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    if (!self.IsOpen() || !GetFileInformationByHandle(self.handle, &info) || length == 0 || length >= sizeof folder)
        return std::string();
    // The system decides which name leads to the program, in whatever spelling
    // (letter case, a short name): only names of the working folder itself
    // that pass the checks every listed name gets are opened.
    for (const auto& entry : list) {
        const std::string& name = entry.first;
        if (IsGameFileName(name, IsAnsiLeadByte) && IsSafeFileName(name, IsAnsiLeadByte) &&
            FolderLength(name.c_str()) == 0 && IsSameFile(name, info)) {
            installed = std::string(folder) + (FolderLength(folder) == length ? "" : "\\") + name;
            return name;
        }
    }
    return std::string();
}

int OwnProgram::Swap(const char* verified)
{
    if (installed.empty() || installed.size() >= MAX_PATH || restarted)
        return 1;
    const std::string aside = AsideName(installed);
    // A running program can be renamed but not replaced: it steps aside, and the
    // new one takes its name at once. Should that fail, it steps back.
    if (!MoveFileExA(installed.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        LogPrintf("SELFUPDATE can't rename %s (%lu)\r\n", installed.c_str(), GetLastError());
        return 1;
    }
    if (!MoveFileExA(verified, installed.c_str(), MOVEFILE_WRITE_THROUGH)) {
        LogPrintf("SELFUPDATE can't install %s (%lu)\r\n", installed.c_str(), GetLastError());
        if (!MoveFileExA(aside.c_str(), installed.c_str(), MOVEFILE_WRITE_THROUGH))
            LogPrintf("SELFUPDATE can't put back %s (%lu)\r\n", installed.c_str(), GetLastError());
        return 1;
    }
    LogPrintf("SELFUPDATE %s replaced\r\n", installed.c_str());
    RequestLauncherRestart(installed.c_str());
    return 0;
}
