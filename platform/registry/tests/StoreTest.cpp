/*
 * Tests the registry store through its public methods and, where the written form matters, through
 * the text of its file. The fixture gives each of its tests a file path in a temporary folder.
 * Second Store objects on the same path stand for a later run or another process, since they share
 * nothing with the first but the file and its lock. The remaining cases cover the matching of
 * names, deletion, unreadable lines and a store that cannot be read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/places/Places.h"
#include "platform/registry/Store.h"
#include "testsupport/TempDir.h"

using namespace platform::registry;

namespace {

// Builds the data as the store does when it reads quoted text: the characters and then one NUL.
// Without the NUL, comparisons with values read back would fail.
Value Text(std::string_view text, std::uint32_t type = REG_SZ) {
    Value v{type, {text.begin(), text.end()}};
    v.data.push_back(0);
    return v;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class StoreTest : public ::testing::Test {
protected:
    // The file's path is built from dir, so dir has to be declared first. The folder "sub" does
    // not exist at the start, which makes the first change create it.
    testsupport::TempDir dir;
    std::filesystem::path file = dir / "sub/registry";
};

}  // namespace

TEST_F(StoreTest, EveryKindOfValueSurvivesAReopen) {
    // The entries reach each written form: quoted text with escapes, dword, plain hex, and hex
    // with a type number for data that does not fit its type's short form, such as "InnerNul" and
    // "ShortDword". The empty name is written as '@'.
    const std::pair<std::string, Value> values[] = {
        {"Plain", Text("{6B29FC40-CA47-1067-B31D-00DD010662DA}")},
        {"Awkward \"name\" = \\", Text("quote \" backslash \\ line\nbreak tab\t \x01 caf\xC3\xA9 = [x]")},
        {"Empty", Text("")},
        {"Expand", Text("%HOME%\\x", REG_EXPAND_SZ)},
        {"Count", Value{REG_DWORD, {0x78, 0x56, 0x34, 0x12}}},
        {"Blob", Value{REG_BINARY, {0x00, 0xFF, 0x10}}},
        {"NoBytes", Value{REG_BINARY, {}}},
        {"Multi", Value{REG_MULTI_SZ, {'a', 0, 'b', 0, 0}}},
        {"InnerNul", Value{REG_SZ, {'a', 0, 'b', 0}}},
        {"ShortDword", Value{REG_DWORD, {1, 2}}},
        {"", Text("default value")},
    };
    {
        Store store(file);
        ASSERT_TRUE(store.CreateKey(Root::CurrentUser, "Software\\Velmora\\Orvane"));
        for (const auto& [name, value] : values) {
            ASSERT_TRUE(store.SetValue(Root::CurrentUser, "Software\\Velmora\\Orvane", name, value)) << name;
        }
    }
    // A new object has nothing loaded, so what it returns can only come from the file.
    Store reopened(file);
    for (const auto& [name, value] : values) {
        auto got = reopened.GetValue(Root::CurrentUser, "Software\\Velmora\\Orvane", name);
        ASSERT_TRUE(got.has_value()) << name;
        EXPECT_EQ(*got, value) << name;
    }
    // Nothing but the store and its lock file is left beside it.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        ++files;
    }
    // The two are "registry" and "registry.lock"; a temporary file left over from saving would
    // make it three.
    EXPECT_EQ(files, 2u);
}

TEST_F(StoreTest, KeysAndNamesMatchWithoutCaseAndLooseSeparators) {
    Store store(file);
    ASSERT_TRUE(store.CreateKey(Root::CurrentUser, "Software\\Velmora\\Orvane"));
    // The parent key was never created by name; CreateKey made it on the way down.
    EXPECT_TRUE(store.KeyExists(Root::CurrentUser, "software"));
    EXPECT_TRUE(store.KeyExists(Root::CurrentUser, "\\SOFTWARE\\\\velmora\\"));
    EXPECT_FALSE(store.KeyExists(Root::LocalMachine, "Software"));
    ASSERT_TRUE(store.SetValue(Root::CurrentUser, "software\\velmora\\orvane", "UserID", Text("a")));
    // The name differs only in case, so this replaces the value "a" instead of adding a second
    // one.
    ASSERT_TRUE(store.SetValue(Root::CurrentUser, "Software\\Velmora\\Orvane", "USERID", Text("b")));
    EXPECT_EQ(store.GetValue(Root::CurrentUser, "Software\\Velmora\\Orvane", "userid"), Text("b"));
    // The first spelling stays.
    EXPECT_NE(ReadFile(file).find("[HKEY_CURRENT_USER\\Software\\Velmora\\Orvane]\n\"UserID\"=sz:\"b\""),
              std::string::npos);
}

TEST_F(StoreTest, ValuesNeedAnExistingKey) {
    Store store(file);
    EXPECT_FALSE(store.SetValue(Root::CurrentUser, "Missing", "x", Text("a")));
    EXPECT_FALSE(store.GetValue(Root::CurrentUser, "Missing", "x").has_value());
    EXPECT_FALSE(store.DeleteValue(Root::CurrentUser, "Missing", "x"));
    // The failed changes made the folder and the lock file, but none got as far as writing the
    // store.
    EXPECT_FALSE(std::filesystem::exists(file));
    // A line break in a key's name would split its header line in the file.
    EXPECT_FALSE(store.CreateKey(Root::CurrentUser, "Bad\nName"));
}

TEST_F(StoreTest, DeletingAKeyTakesEverythingBelowIt) {
    Store store(file);
    ASSERT_TRUE(store.CreateKey(Root::ClassesRoot, "CorvexAPI.Corvex\\CLSID"));
    // This name begins with the name of the key deleted below but is its neighbour, so it has to
    // survive.
    ASSERT_TRUE(store.CreateKey(Root::ClassesRoot, "CorvexAPI.CorvexOther"));
    ASSERT_TRUE(store.SetValue(Root::ClassesRoot, "CorvexAPI.Corvex\\CLSID", "", Text("{x}")));
    EXPECT_TRUE(store.DeleteKey(Root::ClassesRoot, "CorvexAPI.Corvex"));
    EXPECT_FALSE(store.KeyExists(Root::ClassesRoot, "CorvexAPI.Corvex\\CLSID"));
    EXPECT_FALSE(store.KeyExists(Root::ClassesRoot, "CorvexAPI.Corvex"));
    EXPECT_TRUE(store.KeyExists(Root::ClassesRoot, "CorvexAPI.CorvexOther"));
    // The key is already gone, and a deletion that removes nothing reports false.
    EXPECT_FALSE(store.DeleteKey(Root::ClassesRoot, "CorvexAPI.Corvex"));
    // An empty subkey means the root itself, which is refused.
    EXPECT_FALSE(store.DeleteKey(Root::ClassesRoot, ""));

    ASSERT_TRUE(store.SetValue(Root::ClassesRoot, "CorvexAPI.CorvexOther", "v", Text("1")));
    EXPECT_TRUE(store.DeleteValue(Root::ClassesRoot, "CorvexAPI.CorvexOther", "V"));
    EXPECT_FALSE(store.DeleteValue(Root::ClassesRoot, "CorvexAPI.CorvexOther", "v"));
}

TEST_F(StoreTest, TwoWritersOfOneFileKeepEachOthersChanges) {
    Store a(file);
    Store b(file);  // another process, as far as the file is concerned
    ASSERT_TRUE(a.CreateKey(Root::CurrentUser, "K"));
    ASSERT_TRUE(b.SetValue(Root::CurrentUser, "K", "fromB", Text("b")));
    // Here a still holds the map from before b's write. Its stamp no longer matches, so it rereads
    // the file first; otherwise its save would drop "fromB".
    ASSERT_TRUE(a.SetValue(Root::CurrentUser, "K", "fromA", Text("a")));
    EXPECT_EQ(b.GetValue(Root::CurrentUser, "K", "fromA"), Text("a"));
    EXPECT_EQ(a.GetValue(Root::CurrentUser, "K", "fromB"), Text("b"));
}

TEST_F(StoreTest, LinesItCannotReadAreKeptAndReadAsAbsent) {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the store reads it. In "unterminated" the name runs on to the next quote, and no '='
    // follows it.
    std::ofstream(file) << "stray line before any key\r\n"
                           "[HKEY_CURRENT_USER\\K]\r\n"
                           "\"good\"=dword:0000002A\r\n"
                           "\"bad\"=dword:12\r\n"
                           "\"unterminated=sz:\"x\r\n"
                           "\"odd\"=hex:0\r\n"
                           "\"type\"=hex(99999999999):00\r\n"
                           "garbage\r\n";
    Store store(file);
    // 0x2A is 42, stored with the lowest byte first.
    EXPECT_EQ(store.GetValue(Root::CurrentUser, "K", "good"), (Value{REG_DWORD, {42, 0, 0, 0}}));
    for (const char* name : {"bad", "unterminated", "odd", "type"}) {
        EXPECT_FALSE(store.GetValue(Root::CurrentUser, "K", name).has_value()) << name;
    }
    // A change rewrites the whole file, which shows whether the unreadable lines are kept. They
    // come back with "\n", as Parse takes off the "\r".
    ASSERT_TRUE(store.SetValue(Root::CurrentUser, "K", "new", Text("n")));
    std::string text = ReadFile(file);
    for (const char* line : {"stray line before any key\n", "\"bad\"=dword:12\n", "garbage\n",
                             "\"type\"=hex(99999999999):00\n", "\"new\"=sz:\"n\"\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

TEST_F(StoreTest, AStoreThatCannotBeReadIsNeitherReadNorOverwritten) {
    // Looking up a folder's stamp works but reading it as a file fails, so Refresh gives up before
    // anything is written.
    std::filesystem::create_directories(file);  // a folder where the file should be
    Store store(file);
    EXPECT_FALSE(store.CreateKey(Root::CurrentUser, "K"));
    EXPECT_FALSE(store.KeyExists(Root::CurrentUser, ""));
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST(Store, DefaultStoreLivesInTheWindowsDirectory) {
    // Only the path is compared; no key or value of the default store is read or changed.
    EXPECT_EQ(Store::Default().path(), platform::places::WindowsDirectory() / "registry");
}
