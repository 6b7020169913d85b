#include "ctl/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "ctl/FileException.h"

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
    int flagsForOpen = OpenFlags(flags);
    // Log and trace files hold what the engine saw on the wire: a file made
    // here is readable by its owner only, whatever the umask.
    int fd = ::open(name, flagsForOpen, 0600);
    if (fd >= 0 && ::flock(fd, SharingLock(flags) | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        fd = -1;
        errno = error;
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
