#pragma once

#include <cstdint>

#include "ctl/String.h"
#include "glimra/interface/CaptureInterface.h"

namespace cxa {

class ApplicationSharing;

// The sharing side of a conference: the sharing library's capture interface,
// whose bytes go to the glue's data stream. Owned by the glue, which marks it
// stopping before it stops it outside its lock.
class CaptureDevice : public glimra::CaptureInterface {
public:
    // Throws glimra::CriticalException while another interface object of the
    // library exists.
    CaptureDevice(ApplicationSharing& owner, const ctl::String& name);
    ~CaptureDevice() override;

    // Names the sharing and starts the library's threads; the start's result.
    bool Open();
    // Stops the library's threads and waits for them.
    void Close();
    // A viewer was connected to this sharing by the media server: its
    // connection is registered, replacing the one before.
    void DisplayConnected(bool connected);

    void OnInterfaceClosed() override;
    void OnCaptureStarted() override;
    long TransmitData(unsigned long handle, const void* data, unsigned long length) override;
    void OnBandwidthApproved(unsigned long bitsPerSecond) override;

    const ctl::String& Name() const { return name_; }
    bool Started() const { return started_; }
    std::uint32_t ConnectionHandle() const { return connectionHandle_; }

    // Guarded by the glue's lock.
    bool stopping = false;

private:
    ApplicationSharing& owner_;
    bool started_ = false;
    std::uint32_t connectionHandle_ = 0;
    ctl::String name_;
};

}  // namespace cxa
