#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "ctl/CriticalSection.h"
#include "ctl/File.h"
#include "ctl/ReportDevice.h"

namespace glimra {

// The library's log file: writes every library record whose code is active,
// one line each. Built when the library is loaded; opened once by
// StartLogging and closed for good by StopLogging.
class LogFileDevice : public ctl::ReportDevice {
public:
    // The file is flushed once more than this many bytes were written since
    // the last flush.
    static constexpr std::uint32_t kFlushThreshold = 10000;

    static LogFileDevice& Instance();

    LogFileDevice() { Attach(); }
    ~LogFileDevice() override;

    // Empties or creates the file (mode 0600, missing folders 0700); false
    // when the device was opened before (also when it was closed since) or
    // the file cannot be created.
    bool Open(const char* path);
    void Close();
    void Write(const ctl::Report& report) override;

    // The line a record is written as, with the time given.
    static std::string FormatLine(int hour, int minute, int second, int millisecond, const char* text);
    // The fixed text of a code, for records without a text of their own.
    static const char* FixedText(int code);

    std::uint32_t UnflushedBytes() const { return unflushed_; }

private:
    std::string path_;
    ctl::CriticalSection lock_;
    // Read without the lock by every record posted in the process.
    std::atomic<bool> open_{false};
    ctl::File file_;
    std::uint32_t unflushed_ = 0;
};

}  // namespace glimra
