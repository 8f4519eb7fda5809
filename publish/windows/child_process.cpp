// The Windows build of korvan-publish runs no other program.
#include "publish/child_process.h"

std::string ChildProcessesUnavailable()
{
    return "this build of korvan-publish runs no other program; push needs the Linux publisher";
}

int RunChild(const std::vector<std::string>&, const std::string&, std::string*, int&, std::string& why)
{
    why = ChildProcessesUnavailable();
    return kChildNotStarted;
}
