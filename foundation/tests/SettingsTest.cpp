/*
 * Tests the settings stores: the registry wrapper over a store kept on disk, and the INI file
 * reader and writer. The registry cases share a fixture whose store lives in a temporary
 * directory, while the INI cases and one registry case work in the platform's Windows directory.
 * Checks run in both directions: values written through the API are read back through fresh
 * objects or as raw file text, and hand-written files are read through the API. Failed reads and
 * refused writes must leave outputs and files as they were.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ctl/InitializationFile.h"
#include "ctl/Win32Registry.h"
#include "platform/places/Places.h"
#include "testsupport/TempDir.h"

namespace {

// Reads in binary so that \r\n and \n stay distinguishable in exact comparisons. A file that
// cannot be opened gives an empty string, not an error.
std::string Contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RegistryTest : public ::testing::Test {
protected:
    // Declaration order matters: store is initialised from dir, and reg from store.
    testsupport::TempDir dir;
    platform::registry::Store store{dir / "registry"};
    ctl::Win32Registry reg{platform::registry::Root::CurrentUser, store};
    const ctl::String key = "Software\\Velmora\\Orvane";
};

}  // namespace

TEST_F(RegistryTest, ValuesOfEveryFormSurviveAReopen)
{
    // The zero byte in the middle shows that the length is kept and the data is not cut at a NUL.
    ctl::MemoryBuffer blob("\x01\x00\x02", 3);
    ASSERT_TRUE(reg.CreateValue(key, "UserID", ctl::String("{6B29FC40-CA47-1067-B31D-00DD010662DA}")));
    ASSERT_TRUE(reg.CreateValue(key, "Count", std::uint32_t{0xDEADBEEF}));
    ASSERT_TRUE(reg.CreateValue(key, "Blob", blob));

    // Opened while the first store still exists, so the values must reach the disk without waiting
    // for its destructor.
    platform::registry::Store again(dir / "registry");
    ctl::Win32Registry reopened(platform::registry::Root::CurrentUser, again);
    ctl::String text;
    std::uint32_t number = 0;
    // Starts longer than the stored blob, so a successful read has to replace both the bytes and
    // the size, from 5 down to 3.
    ctl::MemoryBuffer bytes("stale", 5);
    EXPECT_TRUE(reopened.GetValue(key, "UserID", text));
    EXPECT_EQ(text, "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    EXPECT_TRUE(reopened.GetValue(key, "Count", number));
    EXPECT_EQ(number, 0xDEADBEEFu);
    EXPECT_TRUE(reopened.GetValue(key, "Blob", bytes));
    ASSERT_EQ(bytes.size, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data), 3), std::string("\x01\x00\x02", 3));
    EXPECT_TRUE(reopened.ValueExists(key, "Count"));
}

TEST_F(RegistryTest, CreateValueWithoutANameCreatesOnlyTheKey)
{
    // SetValue does not create a missing key. The null-named CreateValue below makes the key but
    // drops its data, after which the same SetValue succeeds.
    EXPECT_FALSE(reg.SetValue(key, "UserID", ctl::String("x")));
    EXPECT_TRUE(reg.CreateValue(key, nullptr, ctl::String("ignored")));
    EXPECT_FALSE(reg.ValueExists(key, ""));
    EXPECT_TRUE(reg.SetValue(key, "UserID", ctl::String("x")));
    EXPECT_TRUE(reg.DeleteValue(key, "UserID"));
    EXPECT_FALSE(reg.DeleteValue(key, "UserID"));
}

TEST_F(RegistryTest, ValuesOverTheLimitOrOfAnotherTypeReadAsAbsentAndLeaveTheOutput)
{
    ASSERT_TRUE(reg.CreateValue(key, nullptr, std::uint32_t{0}));
    // Goes straight to the store to give the value the type REG_EXPAND_SZ, which a text read
    // refuses.
    ASSERT_TRUE(store.SetValue(platform::registry::Root::CurrentUser, key, "Expand",
                               platform::registry::Value{platform::registry::REG_EXPAND_SZ, {'%', 'x', '%', 0}}));
    ASSERT_TRUE(reg.SetValue(key, "Big", ctl::MemoryBuffer(std::string(300, 'b').data(), 300)));
    ASSERT_TRUE(reg.SetValue(key, "Text254", ctl::String(254, 't')));  // 255 bytes with its NUL
    // 255 characters and the NUL make 256 bytes, one more than Text254, and that is already too
    // long to read. Writing it still succeeds, since the limit applies on reading.
    ASSERT_TRUE(reg.SetValue(key, "Text255", ctl::String(255, 't')));
    ASSERT_TRUE(reg.SetValue(key, "Number", std::uint32_t{7}));

    // Sentinel values: the failed reads below must not touch them.
    ctl::String text = "kept";
    std::uint32_t number = 99;
    ctl::MemoryBuffer bytes("kept", 4);
    EXPECT_FALSE(reg.GetValue(key, "Expand", text));
    EXPECT_FALSE(reg.GetValue(key, "Big", bytes));
    EXPECT_FALSE(reg.ValueExists(key, "Big"));
    EXPECT_FALSE(reg.GetValue(key, "Text255", text));
    EXPECT_FALSE(reg.GetValue(key, "Number", text));
    EXPECT_FALSE(reg.GetValue(key, "Text254", number));
    EXPECT_FALSE(reg.GetValue(key, "Number", bytes));
    EXPECT_FALSE(reg.GetValue(key, "Missing", number));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(number, 99u);
    EXPECT_EQ(bytes.size, 4u);

    EXPECT_TRUE(reg.GetValue(key, "Text254", text));
    EXPECT_EQ(text.size(), 254u);
}

TEST(Win32Registry, TheUsersStoreIsInTheWindowsDirectory)
{
    ctl::Win32Registry reg(platform::registry::Root::CurrentUser);
    ASSERT_TRUE(reg.CreateValue("Software\\Velmora\\Orvane", "UserID", ctl::String("id")));
    EXPECT_NE(Contents(platform::places::WindowsDirectory() / "registry").find("\"UserID\"=sz:\"id\""), std::string::npos);
}

namespace {

class IniTest : public ::testing::Test {
protected:
    std::filesystem::path file = platform::places::WindowsDirectory() / "Zarno.INI";

    // Replaces the whole file. The temporary stream closes at the end of its statement, so the
    // text is on disk before a read follows.
    void Write(const std::string& text)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    std::string Read(const char* section, const char* key, std::uint32_t size = 400)
    {
        // The '#' filling exposes a missing terminator, because c_str() would then run on into it.
        // ReadString must return true even when nothing is found.
        std::string area(size, '#');
        EXPECT_TRUE(ctl::InitializationFile("Zarno.INI").ReadString(section, key, area.data(), size));
        return area.c_str();
    }
};

}  // namespace

TEST_F(IniTest, MissingFileSectionOrKeyReadsAsEmpty)
{
    EXPECT_EQ(Read("Corvex", "LogFilePath"), "");
    Write("[Other]\nLogFilePath=/x/\n");
    EXPECT_EQ(Read("Corvex", "LogFilePath"), "");
    EXPECT_EQ(Read("Other", "HelpPath"), "");
}

TEST_F(IniTest, NamesMatchLooselyAndValuesLoseBlanksAndQuotes)
{
    // Section and key names match regardless of case and surrounding blanks. HelpPath appears only
    // in a comment and under another section, so looking it up in Corvex gives an empty string.
    Write("; settings\r\n"
          "[ corvex ]\r\n"
          "LOGFILEPATH =  /var/log/zarno/  \r\n"
          "eGroupOutgoingZQKMessages =1\r\n"
          "eGroupIncomingJXMessages=\" 1 \"\r\n"
          ";HelpPath=commented\r\n"
          "[Next]\r\n"
          "HelpPath=other section\r\n");
    const struct {
        const char* key;
        std::string value;
    } cases[] = {
        {"LogFilePath", "/var/log/zarno/"},
        {"eGroupOutgoingZQKMessages ", "1"},
        {"eGroupOutgoingZQKMessages", "1"},
        {"eGroupIncomingJXMessages", " 1 "},
        {"HelpPath", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read("Corvex", c.key), c.value) << c.key;
    // The size includes the NUL, so 5 leaves room for the four characters "/var".
    EXPECT_EQ(Read("Corvex", "LogFilePath", 5), "/var");
}

TEST_F(IniTest, WrittenKeysSurviveAReopenAndTheRestOfTheFileStays)
{
    Write("; kept comment\r\n[Corvex]\r\nHelpPath=old\r\nDirectoryURL1=http://a/\r\n\r\n[H323 Trace]\r\nFile=t\r\n");
    ctl::InitializationFile ini("Zarno.INI");
    // An existing key is replaced on its own line and takes the caller's spelling. A new key goes
    // after the section's last entry, before the blank line, and a new section goes to the end;
    // added lines use the file's \r\n.
    EXPECT_TRUE(ini.WriteString("Corvex", "helppath", "/usr/share/help"));
    EXPECT_TRUE(ini.WriteString("corvex", "SoundPath", "/snd"));
    EXPECT_TRUE(ini.WriteString("New", "Key", "v"));
    EXPECT_EQ(Contents(file),
              "; kept comment\r\n[Corvex]\r\nhelppath=/usr/share/help\r\nDirectoryURL1=http://a/\r\nSoundPath=/snd\r\n"
              "\r\n[H323 Trace]\r\nFile=t\r\n[New]\r\nKey=v\r\n");
    EXPECT_EQ(Read("Corvex", "HelpPath"), "/usr/share/help");
    EXPECT_EQ(Read("New", "Key"), "v");
}

TEST_F(IniTest, WritingCreatesTheFileInTheWindowsDirectory)
{
    EXPECT_TRUE(ctl::InitializationFile("Keldor.INI").WriteString("H323 Trace", "Logging", "1"));
    // With no existing line endings to follow, a new file gets plain \n.
    EXPECT_EQ(Contents(platform::places::WindowsDirectory() / "Keldor.INI"), "[H323 Trace]\nLogging=1\n");
}

TEST_F(IniTest, AnUnreadableFileReadsAsEmptyAndIsNotWritten)
{
    std::filesystem::create_directories(file);  // a folder where the file should be
    EXPECT_EQ(Read("Corvex", "LogFilePath"), "");
    EXPECT_FALSE(ctl::InitializationFile("Zarno.INI").WriteString("Corvex", "LogFilePath", "/x/"));
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(IniTest, TextsThatWouldBreakTheLinesAreRefused)
{
    Write("[Corvex]\nHelpPath=old\n");
    ctl::InitializationFile ini("Zarno.INI");
    // Written as is, this value would add a section and a key of its own.
    EXPECT_FALSE(ini.WriteString("Corvex", "HelpPath", "x\n[Injected]\nKey=1"));
    EXPECT_FALSE(ini.WriteString("Cor]vex", "HelpPath", "x"));
    EXPECT_FALSE(ini.WriteString("Corvex", "Help=Path", "x"));
    EXPECT_FALSE(ini.WriteString("Corvex", "", "x"));
    EXPECT_EQ(Contents(file), "[Corvex]\nHelpPath=old\n");
}
