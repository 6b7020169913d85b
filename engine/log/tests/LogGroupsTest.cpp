/*
 * Checks how keys in the settings file switch groups of log codes, and which codes are then
 * enabled. A case first puts the switches into a known state, then writes the file, calls
 * LogGroups::Load and asks IsLogEnabled or IsOn. The order matters: Load is what brings the file's
 * values into the switches.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/places/Places.h"
#include "corvex/log/LogGroups.h"

namespace corvex {

namespace {

// Replaces the whole file and supplies the section header, so callers pass only key lines, each
// with its own line end.
void WriteSettings(const std::string& corvexLines)
{
    auto dir = platform::places::WindowsDirectory();
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Zarno.INI") << "[Corvex]\n" << corvexLines;
}

// The switches are the process's: a case that counts on those of a fresh
// process turns them all off first.
void SwitchAllOff()
{
    for (int group = 0; group < 32; ++group)
        LogGroups::Set(group, false);
}

}  // namespace

TEST(LogGroups, WithNoSwitchOnlyTheAlwaysCodesAreEnabled)
{
    SwitchAllOff();
    LogGroups::Load();  // no settings file
    for (std::int32_t code : {5025, 5026, 5100, 5101})
        EXPECT_TRUE(IsLogEnabled(code)) << code;
    for (std::int32_t code : {5500, 5600, 5700, 5800, 5900, 6000, 6001, 6003, 6039, 6100, 6200, 6408, 0, 1})
        EXPECT_FALSE(IsLogEnabled(code)) << code;
}

// Each row pairs a code that must come on with one that must stay off, so a key that switches too
// much fails too. The rows also vary blanks around key and value, and use 2 to show that 1 is not
// the only value that counts.
TEST(LogGroups, EachKeySwitchesItsGroupsCodes)
{
    const struct {
        const char* line;
        std::int32_t on;
        std::int32_t stillOff;
    } cases[] = {
        {"eGroupIncomingZQKMessages =1\n", 5500, 5600},
        {"eGroupOutgoingZQKMessages=1\n", 5600, 5500},
        {"eGroupIncomingJXMessages=2\n", 5700, 5800},
        {"eGroupOutgoingJXMessages= 1 \n", 5800, 5700},
        {"eGroupH323TraceMessages=1\n", 5900, 6000},
        {"eGroupConnectionEvents=1\n", 6002, 6001},
        {"eGroupT120Messages=1\n", 6101, 6200},
        {"eGroupDynamicCreationAndDeletion=1\n", 6219, 6220},
        {"eGroupGlimraEvents=1\n", 6408, 6409},
    };
    for (const auto& c : cases) {
        // Otherwise a group switched on by an earlier row could decide this one's result.
        SwitchAllOff();
        WriteSettings(c.line);
        LogGroups::Load();
        EXPECT_TRUE(IsLogEnabled(c.on)) << c.line;
        EXPECT_FALSE(IsLogEnabled(c.stillOff)) << c.line;
    }
}

// Starts with everything on, so an off switch can only be the work of Load.
TEST(LogGroups, ValuesThatAreNotPositiveNumbersSwitchOff)
{
    for (int group = 0; group < 32; ++group)
        LogGroups::Set(group, true);
    WriteSettings("eGroupIncomingZQKMessages=yes\n"
                  "eGroupOutgoingZQKMessages=0\n"
                  "eGroupIncomingJXMessages=-1\n"
                  "eGroupOutgoingJXMessages=\n");  // empty: left as it was
    LogGroups::Load();
    EXPECT_FALSE(LogGroups::IsOn(2));
    EXPECT_FALSE(LogGroups::IsOn(3));
    EXPECT_FALSE(LogGroups::IsOn(5));
    EXPECT_TRUE(LogGroups::IsOn(6));
}

}  // namespace corvex
