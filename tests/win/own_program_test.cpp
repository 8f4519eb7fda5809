// Which listed name is the running launcher's program: the file itself, found
// through any spelling of its name or the program's, never a copy of it, a
// name elsewhere, or anything outside a folder kept beside config.ini; and a
// swap that fails leaves the program at its name.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "update/launcher_restart.h"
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
    OwnProgram own(true);
    EXPECT_TRUE(own.MaySwap());
    EXPECT_EQ(base, own.OwnName(Manifest{{"a.exe", "m"}, {base, "m"}}));
    EXPECT_EQ(upper, own.OwnName(Manifest{{upper, "m"}}));
    EXPECT_EQ("", own.OwnName(Manifest{{"a.exe", "m"}, {"sub\\" + base, "m"}}));
    EXPECT_EQ("", own.OwnName(Manifest{{".\\" + base, "m"}, {folder + base, "m"}}));   // names no list may hold
    EXPECT_EQ("", OwnProgram(false).OwnName(Manifest{{base, "m"}}));   // the application-data case

    // Started through its short name, the program is still found, under
    // either name the list gives.
    char shortPath[MAX_PATH];
    DWORD length = GetShortPathNameA(module.c_str(), shortPath, sizeof shortPath);
    ASSERT_TRUE(length > 0 && length < sizeof shortPath);
    const std::string shortBase = std::string(shortPath).substr(FolderLength(shortPath));
    ASSERT_NE(base, shortBase);
    OwnProgram started(true, shortPath);
    EXPECT_EQ(base, started.OwnName(Manifest{{base, "m"}}));
    EXPECT_EQ(shortBase, started.OwnName(Manifest{{shortBase, "m"}}));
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
    OwnProgram own(true);
    EXPECT_FALSE(own.MaySwap());
    EXPECT_EQ(1, own.Swap("anything.exe"));
    char value[8];
    EXPECT_EQ(0u, GetEnvironmentVariableA(LauncherRestartedVariable, value, sizeof value));
    EXPECT_EQ(0, RestartLauncherIfRequested());   // none asked for: nothing started
}

TEST(OwnProgram, AProgramThatCanNotBeInstalledPutsTheOldOneBack)
{
    WorkFolder work;
    ASSERT_TRUE(WriteFileBytes("launcher.exe", "old program"));
    OwnProgram own(true, work.path + "launcher.exe");
    ASSERT_TRUE(own.MaySwap());
    ASSERT_EQ("launcher.exe", own.OwnName(Manifest{{"launcher.exe", "m"}}));

    EXPECT_EQ(1, own.Swap("missing.exe"));   // nothing to move in
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes("launcher.exe", &bytes) && bytes == "old program");
    EXPECT_FALSE(PathExists("launcher.exe.replaced"));
    EXPECT_EQ(0, RestartLauncherIfRequested());   // no restart was asked for
}
