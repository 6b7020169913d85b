/*
 * Checks the folder rules by changing the process's environment. The changes outlast a case, so
 * each sets or clears the variables its results depend on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/places/Places.h"

TEST(Places, WindowsDirectoryIsZarnoHomeElseBelowTheConfigFolder) {
    ::setenv("ZARNO_HOME", "/tmp/zh", 1);
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(platform::places::WindowsDirectory(), "/tmp/zh");
    ::unsetenv("ZARNO_HOME");
    EXPECT_EQ(platform::places::WindowsDirectory(), "/tmp/cfg/zarno");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    ::setenv("HOME", "/home/u", 1);
    // A relative XDG value is passed over as if unset, so the path comes from HOME.
    EXPECT_EQ(platform::places::WindowsDirectory(), "/home/u/.config/zarno");
}

TEST(Places, LogDirectoryIsBelowTheStateFolder) {
    ::setenv("XDG_STATE_HOME", "/tmp/st", 1);
    EXPECT_EQ(platform::places::LogDirectory(), "/tmp/st/zarno/log");
    ::unsetenv("XDG_STATE_HOME");
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(platform::places::LogDirectory(), "/home/u/.local/state/zarno/log");
}

TEST(Places, ProgramFolderHoldsTheRunningProgram) {
    const std::filesystem::path folder = platform::places::ProgramFolder();
    ASSERT_TRUE(folder.is_absolute());
    // Ties the case to the test program's file name; renaming the program means changing it here.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "platform_places_tests"));
}
