// Which listed name is the running launcher's program: the file itself, found
// through any letter case, never a copy of it or a name elsewhere.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "app/launcher_restart.h"
#include "common/path_folder.h"
#include "tests/support/work_folder.h"
#include "update/self_update/own_program.h"

static std::string ModulePath()
{
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, sizeof path);
    return path;
}

TEST(OwnProgram, FindsTheRunningProgramAmongTheListedNamesOnly)
{
    const std::string module = ModulePath();
    const std::string folder = module.substr(0, FolderLength(module.c_str()));
    const std::string base = module.substr(folder.size());
    std::string upper = base;
    CharUpperA(&upper[0]);
    char previous[MAX_PATH];
    GetCurrentDirectoryA(sizeof previous, previous);

    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    OwnProgram own;
    EXPECT_TRUE(own.MaySwap());
    EXPECT_EQ(base, own.OwnName(Manifest{{"a.exe", "m"}, {base, "m"}}));
    EXPECT_EQ(upper, own.OwnName(Manifest{{upper, "m"}}));
    EXPECT_EQ("", own.OwnName(Manifest{{"a.exe", "m"}, {"sub\\" + base, "m"}}));
    SetCurrentDirectoryA(previous);
    {
        WorkFolder work;   // a copy of the program elsewhere is another file
        ASSERT_TRUE(CopyFileA(module.c_str(), base.c_str(), FALSE));
        EXPECT_EQ("", own.OwnName(Manifest{{base, "m"}}));
    }
}

TEST(OwnProgram, AStartByARestartMayNotSwapAgainAndKeepsTheVariableFromWhatItStarts)
{
    WorkFolder work;
    SetEnvironmentVariableA(LauncherRestartedVariable, "0");
    OwnProgram own;
    EXPECT_FALSE(own.MaySwap());
    EXPECT_EQ(1, own.Swap("anything.exe"));
    char value[8];
    EXPECT_EQ(0u, GetEnvironmentVariableA(LauncherRestartedVariable, value, sizeof value));
    EXPECT_EQ(0, RestartLauncherIfRequested());   // none asked for: nothing started
}
