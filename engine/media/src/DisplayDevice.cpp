/*
 * Puts the sharing library's viewer behind the glue's calls: Open registers the display interface
 * and starts it, Close undoes both, and callbacks and outgoing bytes go to the owner.
 */
#include "corvex/media/DisplayDevice.h"

#include "corvex/media/ApplicationSharing.h"
#include "SharingLog.h"

namespace cxa {

DisplayDevice::DisplayDevice(ApplicationSharing& owner) : owner_(owner)
{
    LogSharing(6218, "DisplayDevice object created.", this);
}

DisplayDevice::~DisplayDevice()
{
    LogSharing(6219, "DisplayDevice object deleted.", this);
}

bool DisplayDevice::Open()
{
    registered_ = glimra::RegisterDisplayInterface(this);
    bool result = registered_;
    if (result) {
        // A failed start leaves the interface registered, so Close is still needed after Open
        // returns false; the owner calls it then.
        result = Start();
        if (result)
            started_ = true;
    }
    LogSharing(6404, started_ ? "DisplayDevice::Open(). RetVal = true" : "DisplayDevice::Open(). RetVal = false",
               this);
    return result;
}

void DisplayDevice::Close()
{
    // The viewer is stopped before its interface is unregistered, the reverse of the order in
    // Open.
    Stop();
    if (registered_)
        glimra::UnregisterDisplayInterface(this);
    registered_ = false;
    started_ = false;
    LogSharing(6405, "DisplayDevice::Close()", this, true);
}

void DisplayDevice::OnInterfaceClosed()
{
    LogSharing(6405, "DisplayDevice::Close()", this, true);
    owner_.OnDisplayClosed();
}

long DisplayDevice::TransmitData(unsigned long, const void* data, unsigned long length)
{
    owner_.SendData(data, static_cast<std::uint32_t>(length));
    return static_cast<long>(length);
}

}  // namespace cxa
