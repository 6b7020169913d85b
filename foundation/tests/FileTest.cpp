/*
 * Checks the file class against a real temporary folder: opening and sharing, reading and writing,
 * and the static calls that create folders, delete and copy. The results are checked from outside
 * the class, through streams, stat and std::filesystem, so an error in its own reading cannot hide
 * one in its writing. Failures show up in two ways: Open, OpenBeneath and a failing Read throw a
 * FileException, while CreatePath, Delete and Copy return false, with errno checked in several
 * cases. Each test gets its own folder from the fixture.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "ctl/File.h"
#include "ctl/FileException.h"
#include "ctl/MemoryBuffer.h"
#include "testsupport/TempDir.h"

namespace {

// A missing file gives an empty string just as an empty file does, so comparing with "" does not
// prove that the file exists.
std::string Contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next line runs. An existing file is emptied first.
void Put(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class FileTest : public ::testing::Test {
protected:
    // Must stay declared before path, whose initializer uses it; members are initialized in the
    // order of declaration.
    testsupport::TempDir dir;
    std::string path = (dir / "trace.txt").string();
};

}  // namespace

TEST_F(FileTest, OpenAlwaysCreatesAMissingFileAndKeepsAnExistingOne)
{
    ctl::File file;
    file.Open(path, 0x1E);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Writing());
    EXPECT_EQ(file.Name(), path);
    EXPECT_EQ(file.Write("one", 3), 3u);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.Name().empty());

    file.Open(ctl::String(path), 0x1E);
    // SeekToEnd returns the new position, which is also the length: 3 after "one". The next write
    // therefore appends.
    EXPECT_EQ(file.SeekToEnd(), 3u);
    EXPECT_EQ(file.Write("two", 3), 3u);
    file.Close();
    EXPECT_EQ(Contents(path), "onetwo");
}

TEST_F(FileTest, CreateWithoutOpenAlwaysEmptiesAnExistingFile)
{
    Put(path, "old content");
    ctl::File file;
    file.Open(path, 0x06);
    EXPECT_EQ(file.SeekToEnd(), 0u);
    file.Close();
    EXPECT_EQ(Contents(path), "");
}

TEST_F(FileTest, OpeningAMissingFileWithoutCreateThrowsAndLeavesItClosed)
{
    ctl::File file;
    file.Open(path, 0x1E);  // an open file is closed by the next Open
    std::string missing = (dir / "missing.txt").string();
    try {
        file.Open(missing, 0x01);
        FAIL() << "no exception";
    } catch (const ctl::FileException& e) {
        EXPECT_STREQ(e.MessageText(), ("Can not open " + missing).c_str());
        EXPECT_EQ(e.Type, 4);
        EXPECT_EQ(e.MessageNumber, 0);
        EXPECT_EQ(e.SystemMessageNumber, ENOENT);
    }
    // The failed Open had already let go of trace.txt, so neither the earlier file nor its name is
    // left on the object.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.Name().empty());
}

TEST_F(FileTest, NothingIsWrittenWithoutBytesOrWithoutAFile)
{
    ctl::File file;
    // Writing to or seeking in a file that was never opened gives 0 without an exception, and
    // closing it is harmless too.
    EXPECT_EQ(file.Write("x", 1), 0u);
    EXPECT_EQ(file.SeekToEnd(), 0u);
    file.Close();
    file.Open(path, 0x1E);
    EXPECT_EQ(file.Write("x", 0), 0u);
    file.Close();
    EXPECT_EQ(Contents(path), "");
}

TEST_F(FileTest, AFileThatSharesNothingExcludesEveryOtherHolder)
{
    ctl::File trace;
    trace.Open(path, 0x1E);  // shares nothing
    ctl::File log;
    // Both holders live in this one process, so the exclusion has to work between separate opens
    // and not just between processes.
    EXPECT_THROW(log.Open(path, 0x2E), ctl::FileException);
    trace.Close();

    log.Open(path, 0x2E);  // shares reading
    ctl::File reader;
    reader.Open(path, 0x21);
    // Sharing is checked from both sides: the two present holders tolerate each other, but a
    // newcomer that shares nothing is refused while they are open.
    EXPECT_THROW(trace.Open(path, 0x1E), ctl::FileException);
}

TEST_F(FileTest, AFileInAMissingFolderCannotBeOpened)
{
    ctl::File file;
    EXPECT_THROW(file.Open((dir / "no/such/folder/x.log").string(), 0x2E), ctl::FileException);
}

TEST_F(FileTest, ACreatedFileIsPrivateToItsOwnerWhateverTheUmask)
{
    // With a umask of 0 nothing is masked off, so the 0600 found below can come only from the mode
    // the file was created with.
    const mode_t previous = ::umask(0);
    ctl::File file;
    file.Open(path, 0x1E);
    file.Close();
    ::umask(previous);
    // The umask is put back before this point because a failing ASSERT leaves the test at once and
    // would carry the changed umask into later tests.
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(FileTest, ReadsWhatWasWrittenFromAMemoryBuffer)
{
    // More than 65535 bytes, so a length cut to 16 bits would be noticed. The distinct first and
    // last characters reveal a shifted or shortened transfer.
    std::string text(70000, 'z');
    text[0] = 'a';
    text.back() = 'b';
    ctl::MemoryBuffer written(text.data(), static_cast<std::uint32_t>(text.size()));
    ctl::File file;
    file.Open(path, 0x16);
    EXPECT_EQ(file.Write(written), text.size());
    file.Close();

    file.Open(path, 0x81);
    EXPECT_EQ(file.GetLength(), text.size());
    char head[3];
    EXPECT_EQ(file.Read(head, 3), 3u);
    EXPECT_EQ(std::string(head, 3), "azz");
    ctl::MemoryBuffer rest;
    rest << std::uint32_t(7);  // replaced, not appended to
    // ReadAll starts at the current position, not at the beginning: three bytes went to head, so
    // 69997 remain.
    EXPECT_EQ(file.ReadAll(rest), text.size() - 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest.data), rest.size), text.substr(3));
    // At the end of the file Read returns 0; that is not an error and does not throw.
    EXPECT_EQ(file.Read(head, 3), 0u);
}

TEST_F(FileTest, AClosedFileReadsNothingAndHasNoLength)
{
    ctl::File file;
    char byte;
    EXPECT_EQ(file.Read(&byte, 1), 0u);
    EXPECT_EQ(file.GetLength(), 0u);

    Put(path, "");
    file.Open(path, 0x81);
    ctl::MemoryBuffer buffer;
    // An open but empty file also gives 0, so the result alone does not tell it from a closed one.
    EXPECT_EQ(file.ReadAll(buffer), 0u);
    EXPECT_EQ(buffer.size, 0u);
}

TEST_F(FileTest, AFailingReadThrowsWithTheFileName)
{
    // A write-only descriptor refuses reads with EBADF.
    ctl::File file;
    file.Open(path, 0x16);
    char byte;
    try {
        file.Read(&byte, 1);
        FAIL() << "no exception";
    } catch (const ctl::FileException& e) {
        EXPECT_STREQ(e.MessageText(), ("File::Read failed in file " + path).c_str());
        EXPECT_EQ(e.Type, 4);
        EXPECT_EQ(e.SystemMessageNumber, EBADF);
    }
}

TEST_F(FileTest, CreatePathMakesEachMissingLevelAndAcceptsExistingOnes)
{
    auto top = dir / "A";
    // This local path hides the fixture's member of the same name within the test.
    std::string path = (top / "B").string() + "/";
    EXPECT_TRUE(ctl::File::CreatePath(path));
    EXPECT_TRUE(std::filesystem::is_directory(top / "B"));
    // A second call on folders that already exist counts as success, so callers need not test for
    // them first.
    EXPECT_TRUE(ctl::File::CreatePath(ctl::String(path)));
    EXPECT_TRUE(ctl::File::CreatePath((top / "B" / "C").string().c_str()));  // no closing slash
    EXPECT_TRUE(std::filesystem::is_directory(top / "B" / "C"));
}

TEST_F(FileTest, CreatedLevelsArePrivateToTheirOwnerWhateverTheUmaskAndExistingOnesKeepTheirMode)
{
    std::filesystem::create_directory(dir / "shared");
    // Set in a separate step because the umask in force may have trimmed the mode given at
    // creation.
    std::filesystem::permissions(dir / "shared", std::filesystem::perms::all);
    const mode_t previous = ::umask(0);
    const bool created = ctl::File::CreatePath((dir / "shared" / "A" / "B").string() + "/");
    ::umask(previous);
    ASSERT_TRUE(created);
    // The folder that was there before keeps 0777, while the two levels made by CreatePath get
    // 0700 although the umask would have let more through.
    const std::pair<std::filesystem::path, mode_t> folders[] = {
        {dir / "shared", 0777}, {dir / "shared" / "A", 0700}, {dir / "shared" / "A" / "B", 0700}};
    for (const auto& [folder, mode] : folders) {
        struct stat status {};
        ASSERT_EQ(::stat(folder.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, mode) << folder;
    }
}

TEST_F(FileTest, CreatePathRefusesFilesInTheWayRelativeAndOverlongPaths)
{
    Put(dir / "plain", "x");
    EXPECT_FALSE(ctl::File::CreatePath((dir / "plain" / "B").string()));
    // errno still holds the cause when CreatePath returns, so a caller can report it.
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_FALSE(ctl::File::CreatePath("relative/dir"));
    EXPECT_FALSE(ctl::File::CreatePath(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(ctl::File::CreatePath(""));

    std::string base = (dir / "long").string() + "/";
    // Padded by the length of base to exactly 261 characters, one more than is accepted. The same
    // path cut to 260 succeeds at the end.
    std::string tooLong = base + std::string(261 - base.size(), 'x');
    ASSERT_EQ(tooLong.size(), 261u);
    EXPECT_FALSE(ctl::File::CreatePath(tooLong));
    // The length is judged before the first level is made, so a refused path leaves no partial
    // folders behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "long"));
    EXPECT_TRUE(ctl::File::CreatePath(tooLong.substr(0, 260)));
}

TEST_F(FileTest, DeleteRemovesFilesOnly)
{
    Put(path, "x");
    EXPECT_TRUE(ctl::File::Delete(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(ctl::File::Delete(path));
    // A folder is refused even though it exists, and it stays in place.
    EXPECT_FALSE(ctl::File::Delete(dir.path().string()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

TEST_F(FileTest, CopyKeepsAnExistingDestinationUnlessTold)
{
    std::string source = (dir / "new.bin").string();
    Put(source, "new content");
    ::chmod(source.c_str(), 0750);
    Put(path, "old");

    // With false as the last argument an existing destination is a failure, reported as EEXIST,
    // and its content is left alone.
    EXPECT_FALSE(ctl::File::Copy(source, path, false));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(Contents(path), "old");

    // A program still holding the old file keeps reading the old bytes.
    std::ifstream running(path, std::ios::binary);
    EXPECT_TRUE(ctl::File::Copy(ctl::String(source), ctl::String(path), true));
    EXPECT_EQ(Contents(path), "new content");
    // Nothing was extracted from this stream before the copy. Getting "old" now shows that the
    // name was given to a new file and that the old one was not rewritten in place.
    std::string old;
    running >> old;
    EXPECT_EQ(old, "old");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The destination takes over the permission bits of the source, here 0750, not those of the
    // file it replaces. The mask 07777 also covers the set-id and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0750u);

    std::string fresh = (dir / "fresh.bin").string();
    EXPECT_TRUE(ctl::File::Copy(source.c_str(), fresh.c_str(), false));
    // The folder now holds new.bin, trace.txt and fresh.bin. A temporary file left over from
    // copying would raise the count below to 4.
    EXPECT_EQ(Contents(fresh), "new content");
    // Nothing but the three files is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST_F(FileTest, CopyOfAMissingSourceOrIntoAMissingFolderFails)
{
    Put(path, "x");
    EXPECT_FALSE(ctl::File::Copy((dir / "missing").string(), (dir / "copy").string(), true));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(ctl::File::Copy(path, (dir / "no" / "copy").string(), true));
    // A folder as the source is refused as well, and none of the failed copies leaves a
    // destination behind.
    EXPECT_FALSE(ctl::File::Copy(dir.path().string(), (dir / "copy").string(), true));
    EXPECT_FALSE(std::filesystem::exists(dir / "copy"));
}

TEST_F(FileTest, OpenBeneathStaysBelowTheFolderAndFollowsNoLink)
{
    std::filesystem::create_directories(dir / "target" / "sub");
    // Two ways out of the target folder: this link leads to its parent, and the next one leads
    // straight to trace.txt.
    std::filesystem::create_directory_symlink(dir.path(), dir / "target" / "up");
    std::filesystem::create_symlink(path, dir / "target" / "alias");
    Put(path, "keep");
    std::string target = (dir / "target").string();

    ctl::File file;
    file.OpenBeneath(target.c_str(), "sub/new.txt", 0x16);
    EXPECT_EQ(file.Name(), target + "/sub/new.txt");
    EXPECT_EQ(file.Write("x", 1), 1u);
    file.Close();
    EXPECT_EQ(Contents(dir / "target" / "sub" / "new.txt"), "x");

    // In turn: a link as a folder on the way, a link as the last part, a step to the parent, a "."
    // part, an empty part, an empty name, and a missing folder, which is not created on the way.
    for (const char* name : {"up/trace.txt", "alias", "../trace.txt", "sub/./x", "sub//x", "", "missing/x"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(file.OpenBeneath(target.c_str(), name, 0x16), ctl::FileException);
        EXPECT_FALSE(file.IsOpen());
    }
    // Had either link or the ".." been followed, the opening for writing would have reached this
    // file outside the target.
    EXPECT_EQ(Contents(path), "keep");
}
