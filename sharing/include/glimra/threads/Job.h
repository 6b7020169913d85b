#pragma once

#include <cstdint>
#include <memory>

#include "ctl/MemoryBuffer.h"

namespace glimra {

class CaptureWorkingThread;

// Work for the sender thread, queued in the JobQueue.
class Job {
public:
    virtual ~Job() = default;
    // Hands the job to the sender operation that serves it.
    virtual void Execute(CaptureWorkingThread& sender) = 0;
    // Whether the sender deletes the job after executing it.
    virtual bool IsDisposable() const { return true; }
};

// Bytes for one viewer handle; the job owns a copy of them.
class SendMessageJob : public Job {
public:
    SendMessageJob(unsigned long handle, const void* data, unsigned long length);

    void Execute(CaptureWorkingThread& sender) override;

    unsigned long Handle() const { return handle_; }
    const ctl::MemoryBuffer& Bytes() const { return *bytes_; }

private:
    unsigned long handle_;
    std::unique_ptr<ctl::MemoryBuffer> bytes_;
};

// An order to the sender: stop, or a new maximum bandwidth.
class ThreadJob : public Job {
public:
    static constexpr int kStop = 1;
    static constexpr int kMaxBandwidth = 2;

    ThreadJob(int type, unsigned long value) : type_(type), value_(value) {}

    void Execute(CaptureWorkingThread& sender) override;

    int Type() const { return type_; }
    // Bits per second for kMaxBandwidth, 0 for kStop.
    unsigned long Value() const { return value_; }

private:
    int type_;
    unsigned long value_;
};

}  // namespace glimra
