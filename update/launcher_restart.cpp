#include "update/launcher_restart.h"
#include <windows.h>
#include <string.h>
#include <atomic>
#include <string>
#include "common/scoped_win.h"
#include "log/log_printf.h"

const char LauncherRestartedVariable[] = "KORVAN_LAUNCHER_RESTARTED";

// Written by the worker before it sets the flag, read only once the flag is seen.
static char restartProgram[MAX_PATH];
static std::atomic<bool> restartRequested(false);

void RequestLauncherRestart(const char* program)
{
    if (strlen(program) >= sizeof restartProgram)
        return;
    strcpy(restartProgram, program);
    restartRequested = true;
}

int RestartLauncherIfRequested()
{
    if (!restartRequested.load())
        return 0;
    const char* program = restartProgram;
    char id[16];
    wsprintfA(id, "%lu", GetCurrentProcessId());
    SetEnvironmentVariableA(LauncherRestartedVariable, id);
    // The full command line, program name included, exactly as this process got it;
    // CreateProcessA may write into it.
    std::string commandLine = GetCommandLineA();
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program, &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        LogPrintf("SELFUPDATE can't start %s (%lu)\r\n", program, GetLastError());
        return 1;
    }
    ObjectHandle thread(process.hThread), started(process.hProcess);
    LogPrintf("SELFUPDATE started %s\r\n", program);
    return 0;
}
