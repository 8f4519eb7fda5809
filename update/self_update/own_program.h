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
    // besideConfig: the working folder is the launcher's own, kept because a
    // config.ini lay beside it; otherwise the launcher never replaces itself.
    // Removes the program set aside by an earlier start (a failure is
    // ignored), and takes and clears LauncherRestartedVariable.
    explicit OwnProgram(bool besideConfig);
    // The same for the program at path, in any spelling the system takes.
    OwnProgram(bool besideConfig, const std::string& path);

    std::string OwnName(const Manifest& list) override;
    bool MaySwap() const override { return !restarted; }
    int Swap(const char* verified) override;

private:
    std::string program;     // the running program's full path, lengthened
    std::string installed;   // the working folder and the listed name OwnName found
    bool besideConfig;
    bool restarted = false;
};
