#include "corvex/media/ApplicationSharing.h"

#include <utility>

#include <atomic>
#include <chrono>
#include <thread>

#include "ctl/ReportCenter.h"
#include "ctl/XMLDocument.h"
#include "glimra/interface/CriticalException.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"
#include "corvex/media/CaptureDevice.h"
#include "corvex/media/DataStream.h"
#include "corvex/media/DisplayDevice.h"
#include "corvex/media/MediaControl.h"
#include "SharingLog.h"

namespace cxa {

namespace {

// The media server tells the sharer of a viewer before the viewer is ready
// for it; the sharer waits this long before it serves the viewer.
std::atomic<std::chrono::milliseconds::rep> g_displayConnectDelayMs{200};

// Set while the glue sends a request through the requesting control, mostly
// on a library thread: an answer given on the spot (no control connection)
// must not make that thread stop its own device, which would wait for itself.
thread_local bool t_sendingRequest = false;

void ReportRefused(const char* what, const glimra::CriticalException& error)
{
    ctl::String text;
    text.Format("ApplicationSharing: the %s device cannot be made: %s", what, error.what());
    ctl::ReportCenter::Dispatch(corvex::LogInfo(corvex::LogInfo::TextKind, 0, text));
}

}  // namespace

void LogSharing(std::int32_t code, const char* text, const void* object, bool creationGroup)
{
    const bool on = code == 5100 || (creationGroup ? corvex::LogGroups::IsOn(10) : corvex::IsLogEnabled(code));
    if (on)
        ctl::ReportCenter::Dispatch(
            corvex::LogInfo(corvex::LogInfo::TextKind, code, text, reinterpret_cast<std::uintptr_t>(object)));
}

ApplicationSharing& ApplicationSharing::Instance()
{
    static ApplicationSharing glue;
    return glue;
}

ApplicationSharing::~ApplicationSharing()
{
    StopCapture();
    StopDisplay();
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

bool ApplicationSharing::StartCapture()
{
    CaptureDevice* failed = nullptr;
    {
        ctl::ScopedLock guard(lock_);
        if (capture_ || display_)
            return false;
        ctl::String name("User Sharing Desktop: ");
        name += userName_;
        try {
            capture_ = std::make_unique<CaptureDevice>(*this, name);
        } catch (const glimra::CriticalException& error) {
            ReportRefused("capture", error);
            return false;
        }
        if (capture_->Open())
            return true;
        // Marked as a local stop, so that the library's end of it asks for
        // nothing.
        capture_->stopping = true;
        failed = capture_.get();
    }
    StopDevice(capture_, failed);
    // The media server started the sharing for this user: it and the user
    // learn that it ended.
    SendRequest(MediaControl::RidGlimraStop);
    return false;
}

bool ApplicationSharing::StopCapture()
{
    return !t_sendingRequest && StopDevice(capture_, nullptr);
}

template <class Device>
bool ApplicationSharing::StopDevice(std::unique_ptr<Device>& slot, std::type_identity_t<Device>* marked)
{
    Device* device = marked;
    if (!device) {
        ctl::ScopedLock guard(lock_);
        if (!slot || slot->stopping)
            return false;
        slot->stopping = true;
        device = slot.get();
    }
    device->Close();
    ctl::ScopedLock guard(lock_);
    slot.reset();
    return true;
}

void ApplicationSharing::StartDisplay()
{
    DisplayDevice* failed = nullptr;
    {
        ctl::ScopedLock guard(lock_);
        if (capture_ || display_)
            return;
        try {
            display_ = std::make_unique<DisplayDevice>(*this);
        } catch (const glimra::CriticalException& error) {
            ReportRefused("display", error);
            return;
        }
        if (display_->Open())
            return;
        display_->stopping = true;
        failed = display_.get();
    }
    // A viewer thread that did start and ended at once may still be calling
    // back: the stop waits for it, outside the lock.
    StopDevice(display_, failed);
}

bool ApplicationSharing::StopDisplay()
{
    return !t_sendingRequest && StopDevice(display_, nullptr);
}

void ApplicationSharing::StopAll()
{
    {
        ctl::ScopedLock request(requestLock_);
        ctl::ScopedLock guard(lock_);
        requestingControl_ = nullptr;
    }
    StopCapture();
    StopDisplay();
}

bool ApplicationSharing::SetControlAndBandwidth(bool allowControl, std::uint32_t bandwidth)
{
    ctl::ScopedLock guard(lock_);
    if (!capture_)
        return false;
    capture_->AllowContrl(allowControl);
    // 0 is a bandwidth the user never chose (a new user's settings hold it):
    // as a rate it would let the sender send nothing at all, and no viewer
    // would ever see the screen. The sharing keeps its current rate then.
    if (bandwidth != 0)
        capture_->SetMaxBandwidth(bandwidth);
    return true;
}

void ApplicationSharing::SetDisplayConnectDelay(std::chrono::milliseconds delay)
{
    g_displayConnectDelayMs = delay.count();
}

void ApplicationSharing::DisplayConnected(bool connected)
{
    if (!connected)
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(g_displayConnectDelayMs.load()));
    // The registration waits for the sharer thread to take it; that thread
    // takes this lock only as it ends, when the registration fails anyway.
    ctl::ScopedLock guard(lock_);
    if (capture_ && !capture_->stopping)
        capture_->DisplayConnected(true);
}

bool ApplicationSharing::IsCapturing()
{
    ctl::ScopedLock guard(lock_);
    return capture_ != nullptr;
}

bool ApplicationSharing::IsDisplaying()
{
    ctl::ScopedLock guard(lock_);
    return display_ != nullptr;
}

ctl::String ApplicationSharing::CaptureName()
{
    ctl::ScopedLock guard(lock_);
    return capture_ ? capture_->Name() : ctl::String();
}

void ApplicationSharing::SetRequestingControl(MediaControl* control)
{
    ctl::ScopedLock request(requestLock_);
    ctl::ScopedLock guard(lock_);
    requestingControl_ = control;
}

void ApplicationSharing::ReleaseRequestingControl(MediaControl* control)
{
    ctl::ScopedLock request(requestLock_);
    ctl::ScopedLock guard(lock_);
    if (requestingControl_ == control)
        requestingControl_ = nullptr;
}

MediaControl* ApplicationSharing::RequestingControl()
{
    ctl::ScopedLock guard(lock_);
    return requestingControl_;
}

void ApplicationSharing::SetDataStream(DataStream* stream)
{
    ctl::ScopedLock guard(lock_);
    dataStream_ = stream;
}

void ApplicationSharing::ReleaseDataStream(DataStream* stream)
{
    ctl::ScopedLock guard(lock_);
    if (dataStream_ == stream)
        dataStream_ = nullptr;
}

void ApplicationSharing::OnDataStreamClosed(DataStream* stream)
{
    DisplayDevice* orphaned = nullptr;
    {
        ctl::ScopedLock guard(lock_);
        if (dataStream_ != stream)
            return;
        dataStream_ = nullptr;
        if (display_ && !display_->stopping) {
            display_->stopping = true;
            orphaned = display_.get();
        }
    }
    if (!orphaned)
        return;
    // Nothing will ever reach this viewer again: it ends here rather than
    // showing a still picture, and the media server hears of it once (the
    // stopping mark keeps the library's own end of it and a racing local
    // stop from asking again).
    ReportViewerLeft();
    StopDevice(display_, orphaned);
}

void ApplicationSharing::ProcessMessage(const std::uint8_t* bytes, std::uint32_t length)
{
    // The library copies the bytes and never writes to them.
    void* data = const_cast<std::uint8_t*>(bytes);
    ctl::ScopedLock guard(lock_);
    if (sink_)
        sink_(bytes, length);
    if (capture_) {
        // Bytes before a viewer was registered have no connection to go to.
        if (capture_->ConnectionHandle() != 0 && !capture_->stopping)
            capture_->ProcessMessage(capture_->ConnectionHandle(), data, length);
    } else if (display_) {
        if (!display_->stopping)
            display_->ProcessMessage(display_->GetHandle(), data, length);
    }
}

void ApplicationSharing::SetDataSink(DataSink sink)
{
    ctl::ScopedLock guard(lock_);
    sink_ = std::move(sink);
}

void ApplicationSharing::SendData(const void* bytes, std::uint32_t length)
{
    ctl::ScopedLock guard(lock_);
    if (dataStream_)
        dataStream_->SendPacket(static_cast<const std::uint8_t*>(bytes), length);
}

void ApplicationSharing::OnCaptureStarted()
{
    SendRequest(MediaControl::RidGlimraInvite);
}

void ApplicationSharing::OnCaptureClosed()
{
    {
        ctl::ScopedLock guard(lock_);
        if (!capture_ || capture_->stopping)
            return;
    }
    // The library ended the sharing by itself: the media server and the user
    // learn of it, and the stop answer removes the dead device.
    SendRequest(MediaControl::RidGlimraStop);
}

void ApplicationSharing::OnDisplayClosed()
{
    {
        ctl::ScopedLock guard(lock_);
        if (display_ && display_->stopping)
            return;
    }
    ReportViewerLeft();
}

void ApplicationSharing::ReportViewerLeft()
{
    LogSharing(5100, "ApplicationSharing::OnDisplayClosed()", this);
    SendRequest(MediaControl::RidGlimraStop);
}

void ApplicationSharing::SendRequest(std::int32_t rid)
{
    // The control is written under both locks, so the request lock alone
    // reads it: the sharer thread never waits for the glue's lock here.
    ctl::ScopedLock request(requestLock_);
    MediaControl* control = requestingControl_;
    if (!control)
        return;
    auto* document = new ctl::XMLDocument;
    document->SetValue("RID", rid);
    const bool outer = t_sendingRequest;
    t_sendingRequest = true;
    control->SendRequest(document);
    t_sendingRequest = outer;
}

}  // namespace cxa
