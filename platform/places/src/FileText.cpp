/*
 * Reads and replaces whole files with plain POSIX calls, so that errno can tell a missing file
 * from other failures and interrupted calls can be repeated. ReplaceFileText makes the folders
 * first, then writes, flushes and renames a temporary file; the folder functions also work on
 * their own.
 */
#include "platform/places/FileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform::places {

ReadResult ReadFileText(const std::filesystem::path& file, std::string& text, std::uintmax_t maxSize) {
    text.clear();
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a part of the path is a file, so nothing can exist below it.
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    }
    char chunk[8192];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Checked before appending, so text never outgrows maxSize: 7 bytes against a limit of 6
        // fail at once. A folder opens but fails here, at its first read.
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > maxSize) {
            ::close(fd);
            text.clear();
            return ReadResult::Failed;
        }
        if (n == 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ReadResult::Read;
}

bool MakePrivateFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // EEXIST is also the answer for a plain file, which is why the whole path is checked with
        // stat at the end.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat status {};
    return folder.empty() || (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode));
}

bool NarrowOwnFolder(const std::filesystem::path& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    // Any group or other bit counts: 0755 leaves 055 and is narrowed, 0700 leaves 0.
    if (status.st_uid != ::geteuid() || (status.st_mode & 077) == 0) {
        return true;
    }
    return ::chmod(folder.c_str(), 0700) == 0;
}

bool ReplaceFileText(const std::filesystem::path& file, std::string_view text) {
    // The result can be ignored: without the folder, the open below fails with an error other than
    // EEXIST.
    MakePrivateFolders(file.parent_path());
    // The temporary is always a new file of ours: a name already taken (a
    // leftover, or a link planted to make us write elsewhere) is passed over.
    const std::string base = file.string() + ".tmp-" + std::to_string(::getpid());
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        // write may take only part of the text; the rest goes in the next round.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    // Flushed before the rename, so the name never leads to content that is not yet on disk. close
    // stands left of && so that it runs even after a failure.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    if (int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace platform::places
