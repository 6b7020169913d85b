/*
 * Takes one file through missing, created, replaced, too large and unreadable, in a temporary
 * folder.
 */
#include <gtest/gtest.h>

#include "platform/places/FileText.h"
#include "testsupport/TempDir.h"

using platform::places::ReadResult;

TEST(FileText, ReplaceWritesWholeFilesAndReadTellsMissingFromUnreadable) {
    testsupport::TempDir dir;
    auto file = dir / "a/b/settings.ini";
    std::string text;
    EXPECT_EQ(platform::places::ReadFileText(file, text, 100), ReadResult::Missing);

    ASSERT_TRUE(platform::places::ReplaceFileText(file, "first"));
    // The explicit length keeps the zero byte inside the text, which a plain C string would end
    // at.
    ASSERT_TRUE(platform::places::ReplaceFileText(file, std::string("se\0cond", 7)));
    EXPECT_EQ(platform::places::ReadFileText(file, text, 100), ReadResult::Read);
    EXPECT_EQ(text, std::string("se\0cond", 7));
    EXPECT_EQ(platform::places::ReadFileText(file, text, 6), ReadResult::Failed);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(platform::places::ReadFileText(dir / "a", text, 100), ReadResult::Failed);

    // A file that cannot be replaced stays as it was.
    EXPECT_FALSE(platform::places::ReplaceFileText(dir / "a/b/settings.ini/x", "y"));
    // Only settings.ini is left: neither the two replacements nor the failed one leave a temporary
    // file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "a/b"), {}), 1);
}
