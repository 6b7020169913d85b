#pragma once

#include <cstddef>
#include <cstdint>

#include "ctl/CriticalSection.h"
#include "ctl/File.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/ReportDevice.h"
#include "ctl/String.h"

namespace corvex {

// The engine's log file: one line per report it accepts (LogInfo records whose
// code is enabled, network exceptions, H.323 trace lines when their group is
// on), each starting with the local time. The file is named after the time the
// device was built, in the folder that LogFilePath of Zarno.INI names (the
// state folder's zarno/log when it names none), and starts empty. The folder is
// made the user's alone (0700; a wider folder of ours is narrowed, another
// user's folder refused) and the file is 0600. Of the earlier log files (names
// of digits and ".log") only the newest stay, LogFilesKept of them counting the
// new one. Lines of the message codes (5500, 5600, 5700, 5800) go through
// LoggedMessageText whoever posted them. When the file cannot be opened the
// device stays closed and ignores every report.
class LogFileDevice : public ctl::ReportDevice {
public:
    LogFileDevice();
    ~LogFileDevice() override;

    void Write(const ctl::Report& report) override;

    // The dump of a code 5100 record: CR LF, then the bytes as "%02X " in lines
    // of 32 (each full line ended by CR LF), then CR LF.
    static ctl::String FormatDump(const ctl::MemoryBuffer& bytes);

    // Log files kept in the folder when LogFilesKept is not set.
    static constexpr std::size_t DefaultFilesKept = 10;

    // The file is flushed when more than this many bytes are unflushed.
    static constexpr std::uint32_t FlushThreshold = 10000;

    bool IsOpen() const { return open_; }
    const ctl::String& Path() const { return path_; }
    std::uint32_t Unflushed() const { return unflushed_; }

private:
    // The report's line, or empty when it is not written.
    static ctl::String Format(const ctl::Report& report);

    ctl::String path_;
    ctl::CriticalSection lock_;
    ctl::File file_;
    bool open_ = false;
    std::uint32_t unflushed_ = 0;
};

}  // namespace corvex
