// Other programs run by korvan-publish (rclone): found on PATH and started with
// an argument vector, never through a shell.
#pragma once
#include <string>
#include <vector>

// Returns an empty text when this build can run other programs, otherwise why it can't.
std::string ChildProcessesUnavailable();

// What became of a program run.
enum ChildResult {
    kChildExited = 0,       // it ran and ended; status holds its exit status
    kChildSignalled = 1,    // it was ended by a signal; status holds the signal
    kChildNotStarted = 2,   // it could not be started; why says how
};

// Runs argv[0], found on PATH, with argv; feeds it input on its standard input
// and, when output is given, keeps its standard output there (otherwise it
// writes to ours). Its standard error is ours. Waits for it to end.
// Returns a ChildResult.
int RunChild(const std::vector<std::string>& argv, const std::string& input, std::string* output, int& status,
             std::string& why);
