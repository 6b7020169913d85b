/*
 * Puts the sharing library's sender behind the glue's calls: Open and Close start and stop it, and
 * its callbacks go back to the owner, which turns them into requests to the media server or
 * packets on the data stream. A viewer is registered only after the start, through
 * DisplayConnected.
 */
#include "corvex/media/CaptureDevice.h"

#include "corvex/media/ApplicationSharing.h"
#include "SharingLog.h"

namespace cxa {

CaptureDevice::CaptureDevice(ApplicationSharing& owner, const ctl::String& name) : owner_(owner), name_(name)
{
    LogSharing(6216, "CaptureDevice object created.", this);
}

CaptureDevice::~CaptureDevice()
{
    LogSharing(6217, "CaptureDevice object deleted.", this);
}

bool CaptureDevice::Open()
{
    SetName(name_.c_str());
    const bool started = Start();
    if (started)
        started_ = true;
    LogSharing(6400, "CaptureDevice::Open().", this);
    return started;
}

void CaptureDevice::Close()
{
    LogSharing(6403, "CaptureDevice::Close().", this);
    Stop();
    started_ = false;
}

void CaptureDevice::DisplayConnected(bool connected)
{
    if (!connected)
        return;
    // The owner passes received bytes to this device only while the handle is nonzero, so pieces
    // arriving before this registration never reach it.
    connectionHandle_ = static_cast<std::uint32_t>(RegisterCaptureConnection());
    LogSharing(6407, "CaptureDevice::DisplayConnected(true).", this);
}

void CaptureDevice::OnInterfaceClosed()
{
    LogSharing(6406, "CaptureDevice::OnInterfaceClosed().", this);
    owner_.OnCaptureClosed();
}

void CaptureDevice::OnCaptureStarted()
{
    LogSharing(6401, "CaptureDevice::OnCaptureStarted().", this);
    owner_.OnCaptureStarted();
}

long CaptureDevice::TransmitData(unsigned long, const void* data, unsigned long length)
{
    owner_.SendData(data, static_cast<std::uint32_t>(length));
    // The full length is reported even when the owner had no data stream to send on.
    return static_cast<long>(length);
}

void CaptureDevice::OnBandwidthApproved(unsigned long) {}

}  // namespace cxa
