#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Whole-file reads and writes for the suite's small text files (settings, the
// registry store).
namespace platform::places {

enum class ReadResult { Read, Missing, Failed };

// Reads the whole file into text. Missing when there is no such file; Failed when
// it cannot be read or is larger than maxSize (text is then empty).
ReadResult ReadFileText(const std::filesystem::path& file, std::string& text, std::uintmax_t maxSize);

// Makes the folder and any missing folder above it, each private to the user
// (0700) whatever the umask; folders that exist are left as they are. False
// when a folder cannot be made or a part of the path is no folder.
bool MakePrivateFolders(const std::filesystem::path& folder);

// Narrows a folder of the user's own that others may enter (or write into) to
// 0700; a folder another user owns, or one that is private already, is left
// alone. False when the folder is missing or cannot be narrowed.
bool NarrowOwnFolder(const std::filesystem::path& folder);

// Replaces the file with the text as one step: the text goes to a temporary file
// beside it, which is flushed to disk and renamed over the file, so that a reader
// sees the old or the new content and never a part. Creates missing folders
// (MakePrivateFolders).
// False when any step fails; the old file is then untouched.
bool ReplaceFileText(const std::filesystem::path& file, std::string_view text);

}  // namespace platform::places
