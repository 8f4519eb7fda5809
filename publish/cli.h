// The command line of korvan-publish.
#pragma once
#include <string>
#include <vector>

// Runs "GAME_DIR OUT_DIR --base-url URL [--resinfo FILE] [--keep N] [--sign KEY
// [--release-number N]] [--patches N]",
// "verify OUT_DIR [--resinfo FILE] [--all] [--key PUB]", "keygen DIR" or
// "push OUT_DIR REMOTE [--prune]".
// Returns the exit code (exit_codes.h): kExitDone, kExitRefused when refused or
// problems were found, kExitFailed on wrong usage or a failure while writing.
int RunCommandLine(const std::vector<std::string>& arguments);
