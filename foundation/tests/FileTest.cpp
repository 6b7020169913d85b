#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "ctl/File.h"
#include "ctl/FileException.h"
#include "testsupport/TempDir.h"

namespace {

std::string Contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class FileTest : public ::testing::Test {
protected:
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
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.Name().empty());
}

TEST_F(FileTest, NothingIsWrittenWithoutBytesOrWithoutAFile)
{
    ctl::File file;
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
    EXPECT_THROW(log.Open(path, 0x2E), ctl::FileException);
    trace.Close();

    log.Open(path, 0x2E);  // shares reading
    ctl::File reader;
    reader.Open(path, 0x21);
    EXPECT_THROW(trace.Open(path, 0x1E), ctl::FileException);
}

TEST_F(FileTest, AFileInAMissingFolderCannotBeOpened)
{
    ctl::File file;
    EXPECT_THROW(file.Open((dir / "no/such/folder/x.log").string(), 0x2E), ctl::FileException);
}

TEST_F(FileTest, ACreatedFileIsPrivateToItsOwnerWhateverTheUmask)
{
    const mode_t previous = ::umask(0);
    ctl::File file;
    file.Open(path, 0x1E);
    file.Close();
    ::umask(previous);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}
