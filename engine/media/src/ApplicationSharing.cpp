#include "media/ApplicationSharing.h"

#include "ctl/ReportCenter.h"
#include "log/LogInfo.h"
#include "media/MediaServerDataConnection.h"

namespace cxa {

namespace {

void ReportNoDevice(const char* what)
{
    ctl::String text;
    text.Format("Application sharing: no %s device in this engine; the request is ignored.", what);
    ctl::ReportCenter::Dispatch(corvex::LogInfo(corvex::LogInfo::TextKind, 0, text));
}

}  // namespace

ApplicationSharing& ApplicationSharing::Instance()
{
    static ApplicationSharing glue;
    return glue;
}

void ApplicationSharing::SetUserName(const ctl::String& name)
{
    ctl::ScopedLock guard(lock_);
    userName_ = name;
}

ctl::String ApplicationSharing::UserName()
{
    ctl::ScopedLock guard(lock_);
    return userName_;
}

bool ApplicationSharing::SetControlAndBandwidth(bool, std::uint32_t)
{
    return false;
}

void ApplicationSharing::StartCapture()
{
    ReportNoDevice("capture");
}

bool ApplicationSharing::StopCapture()
{
    return false;
}

void ApplicationSharing::StartDisplay()
{
    ReportNoDevice("display");
}

bool ApplicationSharing::StopDisplay()
{
    return false;
}

bool ApplicationSharing::IsCapturing()
{
    return false;
}

bool ApplicationSharing::IsDisplaying()
{
    return false;
}

void ApplicationSharing::StopAll()
{
    StopCapture();
    StopDisplay();
}

void ApplicationSharing::DisplayConnected(bool connected)
{
    ctl::ScopedLock guard(lock_);
    displayConnected_ = connected;
}

void ApplicationSharing::SetRequestingControl(MediaControl* control)
{
    ctl::ScopedLock guard(lock_);
    requestingControl_ = control;
}

void ApplicationSharing::ReleaseRequestingControl(MediaControl* control)
{
    ctl::ScopedLock guard(lock_);
    if (requestingControl_ == control)
        requestingControl_ = nullptr;
}

MediaControl* ApplicationSharing::RequestingControl()
{
    ctl::ScopedLock guard(lock_);
    return requestingControl_;
}

void ApplicationSharing::SetDataStream(MediaServerDataConnection* stream)
{
    ctl::ScopedLock guard(lock_);
    dataStream_ = stream;
}

void ApplicationSharing::ReleaseDataStream(MediaServerDataConnection* stream)
{
    ctl::ScopedLock guard(lock_);
    if (dataStream_ == stream)
        dataStream_ = nullptr;
}

bool ApplicationSharing::SendData(const std::uint8_t* bytes, std::uint32_t length)
{
    ctl::ScopedLock guard(lock_);
    if (!dataStream_)
        return false;
    dataStream_->SendPacket(bytes, length);
    return true;
}

void ApplicationSharing::ProcessMessage(const std::uint8_t* bytes, std::uint32_t length)
{
    DataSink sink;
    {
        ctl::ScopedLock guard(lock_);
        sink = sink_;
    }
    if (sink)
        sink(bytes, length);
}

void ApplicationSharing::SetDataSink(DataSink sink)
{
    ctl::ScopedLock guard(lock_);
    sink_ = std::move(sink);
}

}  // namespace cxa
