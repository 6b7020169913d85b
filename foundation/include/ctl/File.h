#pragma once

#include <cstdint>

#include "ctl/String.h"

namespace ctl {

// A file opened, moved to its end, appended to and closed: the log and trace
// files. Every failing step throws ctl::FileException and leaves the state as it
// was before the step.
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
    // The new position; 0 when no file is open.
    std::uint32_t SeekToEnd();
    // Writes all bytes at the current position; 0 for no bytes or no open file.
    std::uint32_t Write(const void* bytes, std::uint32_t length);
    // Makes the system write what it holds of the file to the disk.
    void Flush();
    // Flushes a file opened for writing, then closes it; nothing when closed.
    void Close();

    bool IsOpen() const { return handle_ >= 0; }
    const String& Name() const { return name_; }
    bool Writing() const { return writing_; }

private:
    int handle_ = -1;
    String name_;
    bool writing_ = false;
};

}  // namespace ctl
