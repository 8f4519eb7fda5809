// The launcher replacing its own program: the running program is renamed
// aside, the verified new one takes its name, and the new launcher is
// started once the window is gone.
#pragma once
#include <string>
#include "update/self_update.h"

// Returns the name the running program is renamed to: its path and
// ".replaced", a name no list holds (lists hold .exe and .dll only).
std::string AsideName(const std::string& program);

class OwnProgram : public SelfUpdate {
public:
    // Removes the program set aside by an earlier start (a failure is
    // ignored), and takes and clears LauncherRestartedVariable.
    OwnProgram();

    std::string OwnName(const Manifest& list) override;
    bool MaySwap() const override { return !restarted; }
    int Swap(const char* verified) override;

private:
    std::string program;   // the running program's full path
    bool restarted = false;
};
