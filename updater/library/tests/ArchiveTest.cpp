/*
 * Checks how ZLibCompressionCodec unpacks and lists prepared archives. The fixture makes a target
 * folder holding links that lead to a second folder, and opens the codec for decompression. Tests
 * name an archive, run the codec on it and compare the files on disk, or the names returned, with
 * an expected value. The table test removes and rebuilds the target before each row while keeping
 * the same codec object, so it also shows the codec working again after a refusal.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "renewick/ZLibCompressionCodec.h"
#include "TestFiles.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using updatertest::Contents;
using updatertest::Pattern;

using Files = std::map<std::string, std::string>;

std::string Archive(const std::string& name)
{
    return std::string(ARCHIVE_DIR) + "/" + name + ".cmp";
}

// The regular files below the folder, by their path relative to it; links are
// neither listed nor followed.
Files RegularFiles(const fs::path& folder)
{
    Files files;
    // The iterator does not descend into linked folders by default, but is_regular_file() follows
    // a link to its target. Without the is_symlink() test, file-link would be listed with the text
    // of victim.txt.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink())
            files[fs::relative(entry.path(), folder).string()] = Contents(entry.path());
    return files;
}

// A target folder with a sub-folder, a link to a folder outside it and a link
// to a file outside it, as an attacker would hope to find.
class ArchiveTest : public ::testing::Test {
protected:
    // Also called by hand between table rows. The target must have been removed first, because
    // creating a link throws when its name is taken; the outside folder may stay, as its one file
    // is written anew.
    void SetUp() override
    {
        fs::create_directories(target / "sub");
        fs::create_directories(outside);
        std::ofstream(outside / "victim.txt") << "victim";
        fs::create_directory_symlink(outside, target / "link");
        fs::create_symlink(outside / "victim.txt", target / "file-link");
        ASSERT_TRUE(codec.Initialize(ctl::DataCompressionCodec::Decompression));
    }

    // evil.txt in the root is where a name climbing one level out of the target would land. The
    // check in /tmp needs that file to be absent before the test starts.
    void ExpectOutsideUntouched()
    {
        EXPECT_EQ(RegularFiles(outside), (Files{{"victim.txt", "victim"}}));
        EXPECT_FALSE(fs::exists(root.path() / "evil.txt"));
        EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
    }

    testsupport::TempDir root;
    fs::path target = root / "target";
    fs::path outside = root / "outside";
    ctl::ZLibCompressionCodec codec;
};

struct UnpackCase {
    const char* archive;
    bool unpacked;
    Files left;  // the files the target holds afterwards
};

TEST_F(ArchiveTest, UnpacksOrRefusesEachArchiveLeavingOnlyTheFilesWrittenBeforeAFailure)
{
    // For a refused row, an empty map means that no file was created, while a name with an empty
    // text means that the file was created before its content failed. In truncated-block, one.txt
    // is whole and two.txt is such an empty file.
    const std::vector<UnpackCase> cases = {
        {"hello", true, {{"a.txt", "hello"}}},
        {"no-files", true, {}},
        {"empty-body", true, {{"empty.txt", ""}}},
        {"two-files", true, {{"one.txt", "first"}, {"sub/two.txt", "second"}}},
        {"many-blocks", true, {{"big.bin", Pattern(100000)}}},
        {"grows", true, {{"zeros.bin", std::string(32768, '\0')}}},
        {"trailing-bytes", true, {{"a.txt", "hello"}}},
        {"nul-in-name", true, {{"cut.txt", "cut"}}},
        {"truncated-count", false, {}},
        {"truncated-names", false, {}},
        {"truncated-block", false, {{"one.txt", "first"}, {"two.txt", ""}}},
        {"missing-end", false, {{"one.txt", "first"}}},
        {"corrupt-block", false, {{"one.txt", ""}}},
        {"missing-folder", false, {}},
        {"parent", false, {}},
        {"parent-inside", false, {}},
        {"parent-backslash", false, {}},
        {"absolute", false, {}},
        {"absolute-backslash", false, {}},
        {"dot", false, {}},
        {"empty-part", false, {}},
        {"empty-name", false, {}},
        {"good-then-bad", false, {}},
        {"through-link", false, {}},
        {"onto-link", false, {}},
        {"long-name", false, {}},
        {"block-bomb", false, {{"bomb.bin", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        fs::remove_all(target);
        SetUp();
        EXPECT_EQ(codec.UnpackArchive(Archive(c.archive).c_str(), target.c_str()), c.unpacked);
        EXPECT_EQ(RegularFiles(target), c.left);
        ExpectOutsideUntouched();
        EXPECT_TRUE(fs::is_symlink(target / "file-link"));
    }
}

TEST_F(ArchiveTest, TheHelloArchiveIsTwentySixBytesAndUnpacksIntoAFolderWithATrailingSlash)
{
    EXPECT_EQ(fs::file_size(Archive("hello")), 26u);
    EXPECT_TRUE(codec.UnpackArchive(Archive("hello").c_str(), (target.string() + "/").c_str()));
    EXPECT_EQ(Contents(target / "a.txt"), "hello");
}

TEST_F(ArchiveTest, UnpackingStopsOnceTheLimitInAllIsPassed)
{
    // Four blocks of 1 MiB of zeros; the default limit is 1 GiB.
    codec.SetUnpackLimit(3u << 20);
    // The first three blocks bring the total to 3 MiB, which equals the limit and is accepted; the
    // fourth would make 4 MiB, so the run fails before writing any of it. With a limit of 4 MiB
    // the same archive just fits.
    EXPECT_FALSE(codec.UnpackArchive(Archive("total-bomb").c_str(), target.c_str()));
    EXPECT_EQ(fs::file_size(target / "bomb.bin"), 3u << 20);

    codec.SetUnpackLimit(4u << 20);
    EXPECT_TRUE(codec.UnpackArchive(Archive("total-bomb").c_str(), target.c_str()));
    EXPECT_EQ(fs::file_size(target / "bomb.bin"), 4u << 20);
}

TEST_F(ArchiveTest, AStopIsHonouredBetweenFiles)
{
    // Asked before each file after the first: a stop at the first question
    // leaves the first file whole and writes nothing more.
    int questions = 0;
    // True for the first question alone, so a codec that went on asking after a stop would be
    // caught by the count below.
    codec.SetStopHook([&] { return ++questions == 1; });
    EXPECT_FALSE(codec.UnpackArchive(Archive("two-files").c_str(), target.c_str()));
    EXPECT_TRUE(codec.Stopped());
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Contents(target / "one.txt"), "first");
    EXPECT_FALSE(fs::exists(target / "sub" / "two.txt"));

    // The flag belongs to the last unpacking only.
    fs::remove(target / "one.txt");
    codec.SetStopHook([] { return false; });
    EXPECT_TRUE(codec.UnpackArchive(Archive("two-files").c_str(), target.c_str()));
    EXPECT_FALSE(codec.Stopped());
    EXPECT_EQ(Contents(target / "sub" / "two.txt"), "second");
}

TEST_F(ArchiveTest, UnpackingNeedsADecompressingCodecAndAnArchive)
{
    ctl::ZLibCompressionCodec compressing;
    ASSERT_TRUE(compressing.Initialize(ctl::DataCompressionCodec::Compression));
    EXPECT_FALSE(compressing.UnpackArchive(Archive("hello").c_str(), target.c_str()));
    EXPECT_FALSE(codec.UnpackArchive(Archive("no-such-archive").c_str(), target.c_str()));
    // The codec does not create the target folder itself.
    EXPECT_FALSE(codec.UnpackArchive(Archive("hello").c_str(), (root / "no-such-folder").c_str()));
}

std::vector<std::string> Names(const ctl::List<ctl::FileData>& files)
{
    std::vector<std::string> names;
    for (const auto& file : files) {
        EXPECT_FALSE(file.present);
        EXPECT_EQ(file.size, 0u);
        names.push_back(file.name);
    }
    return names;
}

TEST_F(ArchiveTest, ListsTheNamesInArchiveOrderWithoutReadingTheBodies)
{
    ctl::List<ctl::FileData> files;
    EXPECT_TRUE(codec.ListArchive(Archive("two-files").c_str(), files));
    EXPECT_EQ(Names(files), (std::vector<std::string>{"one.txt", "sub\\two.txt"}));
    // Listing succeeds here although unpacking the same archive fails, because the names can be
    // read without the bodies. The count grows from 2 to 4 and then, with one more name, to 5.
    EXPECT_TRUE(codec.ListArchive(Archive("truncated-block").c_str(), files));  // appended
    EXPECT_EQ(Names(files), (std::vector<std::string>{"one.txt", "sub\\two.txt", "one.txt", "two.txt"}));
    EXPECT_TRUE(codec.ListArchive(Archive("nul-in-name").c_str(), files));
    EXPECT_EQ(files.Count(), 5u);

    for (const char* bad : {"truncated-names", "parent", "long-name", "no-such-archive"}) {
        SCOPED_TRACE(bad);
        // Gives the failing call something to clear, also in the later rounds where the list is
        // already empty.
        files.Add(ctl::FileData("stale"));
        EXPECT_FALSE(codec.ListArchive(Archive(bad).c_str(), files));
        EXPECT_EQ(files.Count(), 0u);
    }
    EXPECT_TRUE(codec.ListArchive(Archive("no-files").c_str(), files));
    EXPECT_EQ(files.Count(), 0u);
}

}  // namespace
