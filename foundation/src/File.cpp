#include "ctl/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ctl/FileException.h"
#include "ctl/MemoryBuffer.h"

namespace ctl {

namespace {

// The open(2) flags of the access and creation bits.
int OpenFlags(std::uint32_t flags)
{
    int result = O_CLOEXEC;
    bool read = flags & File::ReadAccess;
    bool write = flags & File::WriteAccess;
    result |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (flags & File::Create) {
        result |= O_CREAT;
        if (!(flags & File::OpenAlways))
            result |= O_TRUNC;
    }
    return result;
}

// Sharing as an advisory lock: a holder that shares nothing locks the file
// exclusively; every other holder takes a shared lock, so the two exclude each
// other as the sharing rules say.
int SharingLock(std::uint32_t flags)
{
    return (flags & File::ShareNone) ? LOCK_EX : LOCK_SH;
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes the directory unless it is one already; one made meanwhile by another
// process counts as made, anything else in its place gives ENOTDIR. A folder
// made here is its owner's alone, as a created file is: what goes into it (an
// upgrade being unpacked) is nobody else's to read or replace.
bool MakeDirectory(const std::string& path)
{
    if (IsDirectory(path))
        return true;
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    int error = errno;
    if (error == EEXIST) {
        if (IsDirectory(path))
            return true;
        error = ENOTDIR;
    }
    errno = error;
    return false;
}

// Writes all of the bytes to the descriptor; false with errno on failure.
bool WriteAll(int fd, const char* bytes, std::size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies the rest of one descriptor into the other; false with errno.
bool CopyContents(int from, int to)
{
    char block[65536];
    for (;;) {
        ssize_t n = ::read(from, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAll(to, block, static_cast<std::size_t>(n)))
            return false;
    }
}

// Closes the descriptor without changing errno.
void CloseQuietly(int fd)
{
    int error = errno;
    ::close(fd);
    errno = error;
}

constexpr std::size_t MaximumPathLength = 260;

}  // namespace

File::~File()
{
    try {
        Close();
    } catch (const FileException&) {
    }
}

void File::Open(const char* name, std::uint32_t flags)
{
    Close();
    // Log and trace files hold what the engine saw on the wire: a file made
    // here is readable by its owner only, whatever the umask.
    Adopt(::open(name, OpenFlags(flags), 0600), name, flags);
}

void File::OpenBeneath(const char* directory, const char* name, std::uint32_t flags)
{
    Close();
    std::string fullName = std::string(directory) + "/" + name;
    int parent = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string rest = name;
    int fd = -1;
    while (parent >= 0) {
        std::size_t slash = rest.find('/');
        std::string part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..") {
            CloseQuietly(parent);
            errno = EINVAL;
            break;
        }
        if (slash == std::string::npos) {
            fd = ::openat(parent, part.c_str(), OpenFlags(flags) | O_NOFOLLOW, 0600);
            CloseQuietly(parent);
            break;
        }
        int child = ::openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        CloseQuietly(parent);
        parent = child;
        rest.erase(0, slash + 1);
    }
    Adopt(fd, fullName.c_str(), flags);
}

void File::Adopt(int fd, const char* name, std::uint32_t flags)
{
    if (fd >= 0 && ::flock(fd, SharingLock(flags) | LOCK_NB) != 0) {
        CloseQuietly(fd);
        fd = -1;
    }
    if (fd < 0)
        throw FileException::Make(FileException::CannotOpen, name, errno);
    handle_ = fd;
    name_ = name;
    writing_ = flags & WriteAccess;
}

std::uint32_t File::SeekToEnd()
{
    if (handle_ < 0)
        return 0;
    off_t position = ::lseek(handle_, 0, SEEK_END);
    if (position < 0)
        throw FileException::Make(FileException::SeekToEndFailed, name_, errno);
    return static_cast<std::uint32_t>(position);
}

std::uint32_t File::Write(const void* bytes, std::uint32_t length)
{
    if (handle_ < 0 || length == 0)
        return 0;
    auto* p = static_cast<const unsigned char*>(bytes);
    std::uint32_t written = 0;
    while (written < length) {
        ssize_t n = ::write(handle_, p + written, length - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw FileException::Make(FileException::WriteFailed, name_, n < 0 ? errno : ENOSPC);
        written += static_cast<std::uint32_t>(n);
    }
    return written;
}

std::uint32_t File::Write(const MemoryBuffer& buffer)
{
    std::uint32_t total = 0;
    while (total < buffer.size) {
        std::uint32_t written = Write(buffer.data + total, buffer.size - total);
        if (written == 0)
            break;
        total += written;
    }
    return total;
}

std::uint32_t File::Read(void* buffer, std::uint32_t count)
{
    if (handle_ < 0 || count == 0)
        return 0;
    for (;;) {
        ssize_t n = ::read(handle_, buffer, count);
        if (n >= 0)
            return static_cast<std::uint32_t>(n);
        if (errno != EINTR)
            throw FileException::Make(FileException::ReadFailed, name_, errno);
    }
}

std::uint32_t File::ReadAll(MemoryBuffer& buffer)
{
    buffer.size = 0;
    // Reading into the buffer's own block keeps one allocation for a file whose
    // length is known, where appending small pieces would copy it many times.
    std::uint32_t expected = GetLength();
    std::uint32_t total = 0;
    for (;;) {
        if (buffer.capacity - total < 4096) {
            std::uint64_t wanted = std::uint64_t(total) + (expected > total ? expected - total : 0) + 4096;
            if (wanted > 0xFFFFFFFFu)
                wanted = 0xFFFFFFFFu;
            buffer.Reserve(static_cast<std::uint32_t>(wanted));
        }
        std::uint32_t n = Read(buffer.data + total, buffer.capacity - total);
        if (n == 0)
            break;
        total += n;
        buffer.size = total;
    }
    return total;
}

std::uint32_t File::GetLength() const
{
    struct stat info;
    if (handle_ < 0 || ::fstat(handle_, &info) != 0)
        return 0;
    return static_cast<std::uint32_t>(info.st_size);
}

bool File::CreatePath(const char* path)
{
    std::string text = path ? path : "";
    if (text.size() > MaximumPathLength || text.empty() || text[0] != '/') {
        errno = EINVAL;
        return false;
    }
    for (std::size_t slash = text.find('/', 1); slash != std::string::npos; slash = text.find('/', slash + 1))
        if (!MakeDirectory(text.substr(0, slash)))
            return false;
    return MakeDirectory(text);
}

bool File::Delete(const char* path)
{
    struct stat info;
    if (!path || ::lstat(path, &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return ::unlink(path) == 0;
}

bool File::Copy(const char* source, const char* destination, bool overwrite)
{
    if (!source || !destination || !*destination) {
        errno = EINVAL;
        return false;
    }
    int from = ::open(source, O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    struct stat info;
    bool statted = ::fstat(from, &info) == 0;
    if (!statted || !S_ISREG(info.st_mode)) {
        if (statted)
            errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        CloseQuietly(from);
        return false;
    }
    struct stat existing;
    if (!overwrite && ::lstat(destination, &existing) == 0) {
        CloseQuietly(from);
        errno = EEXIST;
        return false;
    }
    std::string temporary = std::string(destination) + ".XXXXXX";
    int to = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (to < 0) {
        CloseQuietly(from);
        return false;
    }
    bool copied = ::fchmod(to, info.st_mode & 07777) == 0 && CopyContents(from, to) && ::fsync(to) == 0;
    int error = errno;
    CloseQuietly(from);
    if (::close(to) != 0 && copied) {
        copied = false;
        error = errno;
    }
    if (copied) {
        // Without overwrite a hard link takes the name only while it is free,
        // so a destination made since the check above is still kept.
        if (overwrite ? ::rename(temporary.c_str(), destination) == 0
                      : ::link(temporary.c_str(), destination) == 0) {
            if (!overwrite)
                ::unlink(temporary.c_str());
            return true;
        }
        error = errno;
    }
    ::unlink(temporary.c_str());
    errno = error;
    return false;
}

void File::Flush()
{
    if (handle_ >= 0 && ::fdatasync(handle_) != 0)
        throw FileException::Make(FileException::FlushFailed, name_, errno);
}

void File::Close()
{
    if (handle_ < 0)
        return;
    if (writing_)
        Flush();
    int fd = handle_;
    String name = name_;
    // The descriptor is gone after close(2) whatever it answers.
    handle_ = -1;
    name_.clear();
    writing_ = false;
    if (::close(fd) != 0)
        throw FileException::Make(FileException::CloseFailed, name, errno);
}

}  // namespace ctl
