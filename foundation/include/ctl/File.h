#pragma once

#include <cstdint>

#include "ctl/String.h"

namespace ctl {

class MemoryBuffer;

// A file opened, read, moved to its end, written and closed: the log and trace
// files, the updater's archives and installed files. Every failing step throws
// ctl::FileException and leaves the state as it was before the step; the path
// operations answer bool and leave the reason in errno.
class File {
public:
    // Open flag bits; any combination.
    enum Flags : std::uint32_t {
        ReadAccess = 0x01,
        WriteAccess = 0x02,  // also marks the file as opened for writing
        Create = 0x04,       // without it the file must exist; a new file is
                             // made readable and writable by its owner only
        OpenAlways = 0x08,   // with Create: open an existing file, else create it;
                             // Create alone empties an existing file
        ShareNone = 0x10,    // the first sharing bit that is set counts; none of
        ShareRead = 0x20,    // them shares nothing
        ShareWrite = 0x40,
        ShareReadWrite = 0x80,
    };

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // Closes an open file; a failing close is ignored here.
    virtual ~File();

    // Closes an open file first. Sharing is kept among the suite's own programs:
    // a file opened without sharing cannot be opened again while it is open, and
    // is refused while another holder has it open.
    void Open(const char* name, std::uint32_t flags);
    void Open(const String& name, std::uint32_t flags) { Open(name.c_str(), flags); }
    // Opens a relative name below the directory without following a link in
    // any part of the name, so that what an archive names cannot reach outside
    // the directory. Empty, "." and ".." parts are refused ("Can not open ",
    // EINVAL). The name kept is the directory, "/" and the name.
    void OpenBeneath(const char* directory, const char* name, std::uint32_t flags);
    // The new position; 0 when no file is open.
    std::uint32_t SeekToEnd();
    // Writes all bytes at the current position; 0 for no bytes or no open file.
    std::uint32_t Write(const void* bytes, std::uint32_t length);
    // Writes the buffer's size bytes; the number written.
    std::uint32_t Write(const MemoryBuffer& buffer);
    // Up to count bytes at the current position; 0 at the end of the file or
    // when no file is open.
    std::uint32_t Read(void* buffer, std::uint32_t count);
    // Replaces the buffer's contents by the rest of the file; the bytes read.
    std::uint32_t ReadAll(MemoryBuffer& buffer);
    // The length of the open file (its low 32 bits); 0 when none is open or the
    // length cannot be taken.
    std::uint32_t GetLength() const;
    // Makes the system write what it holds of the file to the disk.
    void Flush();
    // Flushes a file opened for writing, then closes it; nothing when closed.
    void Close();

    // Creates every missing directory of an absolute path of at most 260
    // characters, from the root down, each readable by its owner only (0700);
    // false at the first level that cannot be made (the levels made before it
    // stay). A relative path gives false.
    static bool CreatePath(const char* path);
    static bool CreatePath(const String& path) { return CreatePath(path.c_str()); }
    // Removes the file (never a directory).
    static bool Delete(const char* path);
    static bool Delete(const String& path) { return Delete(path.c_str()); }
    // Copies a regular file. The copy is written beside the destination with the
    // source's mode and then takes the destination's name in one step, so a
    // program running from the old file keeps it, and no reader ever sees half a
    // file. Without overwrite an existing destination fails with EEXIST.
    static bool Copy(const char* source, const char* destination, bool overwrite);
    static bool Copy(const String& source, const String& destination, bool overwrite)
    {
        return Copy(source.c_str(), destination.c_str(), overwrite);
    }

    bool IsOpen() const { return handle_ >= 0; }
    const String& Name() const { return name_; }
    bool Writing() const { return writing_; }

private:
    // Takes the descriptor with its sharing lock, or throws "Can not open ".
    void Adopt(int fd, const char* name, std::uint32_t flags);

    int handle_ = -1;
    String name_;
    bool writing_ = false;
};

}  // namespace ctl
