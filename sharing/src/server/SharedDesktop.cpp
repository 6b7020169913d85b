#include "glimra/server/SharedDesktop.h"

#include <poll.h>

#include <utility>

#include "DesktopCoreWindow.h"
#include "glimra/capture/ScreenFrame.h"
#include "glimra/pixels/XErrorTrap.h"
#include "glimra/pixels/XResources.h"
#include "glimra/server/SharingServer.h"
#include "glimra/threads/ThreadMessages.h"
#include "platform/msgloop/Message.h"
#include "platform/msgloop/MessageLoop.h"

// Last: Xlib's macros clash with names of the headers above.
#include <X11/Xlib.h>

namespace glimra {

SharedDesktop::SharedDesktop() : display_(std::make_unique<DisplayConnection>())
{
    Display* display = display_->Get();
    const std::uint32_t thread = platform::msgloop::CurrentThreadId();
    // Nothing asks for events on this connection, so it is readable between
    // the thread's messages only when the server goes away, or with an event
    // nobody wants or the error of a request nobody checks, both dropped here:
    // the break is found even while no viewer makes the desktop run.
    watch_ = platform::msgloop::AddWatch(ConnectionNumber(display), POLLIN, [this, display, thread](std::uint32_t) {
        {
            XErrorTrap trap(display);
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
            }
        }
        if (!DisplayLost(display)) return;
        platform::msgloop::RemoveWatch(std::exchange(watch_, 0));
        platform::msgloop::PostThreadMessage(thread, WM_DISPLAY_LOST, 0, 0);
    });
}

SharedDesktop::~SharedDesktop()
{
    // The sharer thread destroys the server first.
    server_ = nullptr;
    if (Running()) Stop();
    if (watch_ != 0) platform::msgloop::RemoveWatch(watch_);
}

void SharedDesktop::CreateFrame()
{
    auto frame = std::make_unique<ScreenFrame>(display_->Get());
    const Rect rect = frame->CaptureRect();
    if (frame_ != nullptr && rect == screenRect_ && frame->GetPixelFormat() == frame_->GetPixelFormat()) return;

    screenRect_ = rect;
    frame->GrabRect(Rect(0, 0, frame->Width(), frame->Height()));
    // Only the first grab of a frame may fail; later ones keep the old pixels.
    frame->SetIgnoreGrabErrors(true);
    // The old frame goes only once the server holds the new one, so that the
    // server never holds a frame that is gone.
    std::unique_ptr<ScreenFrame> old = std::move(frame_);
    frame_ = std::move(frame);
    if (core_ != nullptr) core_->Configure();
    if (server_ != nullptr) server_->SetPixelBuffer(frame_.get());
}

void SharedDesktop::Start()
{
    CreateFrame();
    core_ = std::make_unique<DesktopCoreWindow>(*this);
    core_->displaySettings.SetListener(this);
    core_->changeNotify.SetClipRect(screenRect_);
    core_->hooksActive = core_->useHooks && core_->changeNotify.SetSink(*this);
    const auto window = core_->Handle();
    platform::msgloop::SetTimer(window, kPollTimer, core_->hooksActive ? 78 : 3);
    platform::msgloop::SetTimer(window, kCursorTimer, 100);
    // These two run inside the timer handler, which moves the tracker on
    // itself: they need not request a tick.
    core_->foreground.SetSink(tracker_);
    core_->consoles.SetSink(tracker_);
    core_->foreground.SetClipRect(screenRect_);
    core_->consoles.SetClipRect(screenRect_);
}

void SharedDesktop::Stop()
{
    core_.reset();
    updateRequested_ = false;
    // The server lets go of the frame before it is deleted.
    std::unique_ptr<ScreenFrame> frame = std::move(frame_);
    if (server_ != nullptr) server_->SetPixelBuffer(nullptr);
}

void SharedDesktop::PointerEvent(int x, int y, int buttonMask)
{
    if (core_ == nullptr || frame_ == nullptr) return;
    if (x < 0 || y < 0 || x >= frame_->Width() || y >= frame_->Height()) return;
    core_->pointer.Inject(x + screenRect_.x1, y + screenRect_.y1, static_cast<uint8_t>(buttonMask));
}

void SharedDesktop::KeyEvent(uint32_t keysym, bool down)
{
    if (core_ != nullptr) core_->keys.Inject(keysym, down);
}

void SharedDesktop::RequestUpdate()
{
    if (updateRequested_ || core_ == nullptr) return;
    platform::msgloop::PostMessage(core_->Handle(), platform::msgloop::WM_TIMER, kChangesTimer, 0);
    updateRequested_ = true;
}

void SharedDesktop::GetFbSize(int& width, int& height)
{
    if (frame_ != nullptr) {
        width = frame_->Width();
        height = frame_->Height();
        return;
    }
    ScreenFrame frame(display_->Get());
    width = frame.Width();
    height = frame.Height();
}

void SharedDesktop::DisplayChanged(int kind)
{
    if (frame_ == nullptr) return;
    if (kind == 0 || kind == 2) {
        CreateFrame();
    } else if (kind == 1) {
        frame_->UpdateColourMap();
        if (server_ != nullptr) server_->SetColourMapEntries(0, 0);
    }
}

void SharedDesktop::AddChanged(const Region& region)
{
    tracker_.AddChanged(region);
    RequestUpdate();
}

void SharedDesktop::AddCopied(const Region& region, const Point& delta)
{
    tracker_.AddCopied(region, delta);
    RequestUpdate();
}

}  // namespace glimra
