#pragma once

#include "glimra/interface/DisplayInterface.h"

namespace cxa {

class ApplicationSharing;

// The viewing side of a conference: the sharing library's display interface,
// whose bytes go to the glue's data stream. Owned by the glue, which marks it
// stopping before it stops it outside its lock.
class DisplayDevice : public glimra::DisplayInterface {
public:
    // Throws glimra::CriticalException while another interface object of the
    // library exists.
    explicit DisplayDevice(ApplicationSharing& owner);
    ~DisplayDevice() override;

    // Registers this device with the library and starts the viewer thread;
    // false when either fails.
    bool Open();
    // Ends the viewer, waits for its thread and gives up the registration.
    void Close();

    void OnInterfaceClosed() override;
    long TransmitData(unsigned long handle, const void* data, unsigned long length) override;

    bool Started() const { return started_; }

    // Guarded by the glue's lock.
    bool stopping = false;

private:
    ApplicationSharing& owner_;
    bool registered_ = false;
    bool started_ = false;
};

}  // namespace cxa
