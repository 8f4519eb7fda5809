#include "update/self_update/own_program.h"
#include <windows.h>
#include <stdlib.h>
#include "app/launcher_restart.h"
#include "common/scoped_win.h"
#include "common/path_folder.h"
#include "log/log_printf.h"

std::string AsideName(const std::string& program)
{
    return program + ".replaced";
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

OwnProgram::OwnProgram()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    if (length > 0 && length < sizeof path)
        program = path;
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
    if (program.empty())
        return std::string();
    // Only a name whose last part is the program's can lead to it; the system
    // decides whether it does.
    const std::string base = program.substr(FolderLength(program.c_str()));
    FileHandle self(CreateFileA(program.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, 0, NULL));
    BY_HANDLE_FILE_INFORMATION info;
    if (!self.IsOpen() || !GetFileInformationByHandle(self.handle, &info))
        return std::string();
    for (const auto& entry : list) {
        const std::string& name = entry.first;
        size_t folder = FolderLength(name.c_str());
        if (lstrcmpiA(name.c_str() + folder, base.c_str()) == 0 && IsSameFile(name, info))
            return name;
    }
    return std::string();
}

int OwnProgram::Swap(const char* verified)
{
    if (program.empty() || restarted)
        return 1;
    const std::string aside = AsideName(program);
    // A running program can be renamed but not replaced: it steps aside, and the
    // new one takes its name at once. Should that fail, it steps back.
    if (!MoveFileExA(program.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        LogPrintf("SELFUPDATE can't rename %s (%lu)\r\n", program.c_str(), GetLastError());
        return 1;
    }
    if (!MoveFileExA(verified, program.c_str(), MOVEFILE_WRITE_THROUGH)) {
        LogPrintf("SELFUPDATE can't install %s (%lu)\r\n", program.c_str(), GetLastError());
        MoveFileExA(aside.c_str(), program.c_str(), MOVEFILE_WRITE_THROUGH);
        return 1;
    }
    LogPrintf("SELFUPDATE %s replaced\r\n", program.c_str());
    return 0;
}
