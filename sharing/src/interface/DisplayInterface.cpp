/*
 * Runs the viewing side on one viewer thread. Bytes from the engine enter through ProcessMessage,
 * wait in the ReadingBuffer, and are taken out with Receive after a WM_CONNECTION_DATA notice;
 * Send passes bytes straight to the engine in pieces. SetThreadID and ThreadIsDead mark the start
 * and end of the viewer's life, and Stop waits for that end. One display at a time can be
 * registered for the process, and registration is what creates its channel.
 */
#include "glimra/interface/DisplayInterface.h"

#include <atomic>

#include "ViewerWindow.h"
#include "glimra/interface/ReadingBuffer.h"
#include "glimra/log/LogCodes.h"
#include "glimra/log/LogGroups.h"
#include "glimra/threads/ThreadMessages.h"
#include "glimra/threads/ViewerWrapper.h"
#include "platform/msgloop/MessageLoop.h"

namespace glimra {

namespace {

std::atomic<DisplayInterface*> registered{nullptr};
std::atomic<platform::msgloop::WindowHandle> viewerWindow{0};

}  // namespace

void ViewerWindow::Set(platform::msgloop::WindowHandle window)
{
    viewerWindow = window;
}

platform::msgloop::WindowHandle ViewerWindow::Get()
{
    return viewerWindow;
}

DisplayInterface::DisplayInterface() = default;

DisplayInterface::DisplayInterface(const DisplayInterface& other) : InterfaceCore(other) {}

DisplayInterface::~DisplayInterface()
{
    DetachEngine();
    Stop();
    DisplayInterface* self = this;
    // UnregisterDisplayInterface removes whichever object is registered, so an unregistered one
    // must not call it.
    if (registered.load() == self) UnregisterDisplayInterface(self);
}

long DisplayInterface::Receive(unsigned long handle, void* buffer, unsigned long length, bool wait)
{
    return ReadingBuffer::Instance().Receive(handle, buffer, length, wait);
}

unsigned long DisplayInterface::NumOfBytesToReceive(unsigned long handle)
{
    return ReadingBuffer::Instance().NumOfBytesToReceive(handle);
}

long DisplayInterface::Send(unsigned long handle, const void* data, unsigned long length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (unsigned long offset = 0; offset < length;) {
        // The last piece takes the remainder: a length of two pieces and 10 bytes goes out as
        // full, full, 10.
        const unsigned long piece = length - offset < kPieceSize ? length - offset : kPieceSize;
        PostTrafficLog(LogCode::kBytesSent, piece);
        if (EngineAttached()) TransmitData(handle, bytes + offset, piece);
        offset += piece;
    }
    return static_cast<long>(length);
}

bool DisplayInterface::Start()
{
    if (!viewer_.BeginStart()) return true;
    auto* viewer = new ViewerWrapper(*this);
    if (viewer->Start() == 0) {
        delete viewer;
        // No thread exists to report its own end, so it is done here; otherwise Stop could wait
        // for a viewer that never ran.
        ThreadIsDead();
    }
    return true;
}

void DisplayInterface::Stop()
{
    if (!viewer_.Running()) return;
    // Closing the viewer window ends the viewer; without a window (not yet,
    // or no longer) the viewer thread is asked to end itself.
    const platform::msgloop::WindowHandle window = ViewerWindow::Get();
    if (window == 0 || !platform::msgloop::PostMessage(window, platform::msgloop::WM_QUIT, 0, 0)) viewer_.RequestStop();
    viewer_.WaitEnded();
}

void DisplayInterface::ProcessMessage(unsigned long handle, void* data, unsigned long length)
{
    PostTrafficLog(LogCode::kBytesReceived, length);
    // The bytes are stored before the viewer's id is read, while SetThreadID publishes the id
    // before it counts the bytes. Whichever side comes second therefore sees the other and posts
    // the notice.
    ReadingBuffer::Instance().Append(handle, data, length);
    const std::uint32_t viewer = viewer_.Id();
    if (viewer != 0) platform::msgloop::PostThreadMessage(viewer, WM_CONNECTION_DATA, 0, static_cast<std::intptr_t>(handle));
}

void DisplayInterface::SetThreadID(unsigned long id)
{
    viewer_.Started(static_cast<std::uint32_t>(id));
    // Bytes that came before the viewer thread was known were kept without a
    // notice to it: it is given one now.
    if (NumOfBytesToReceive(handle_) > 0)
        platform::msgloop::PostThreadMessage(static_cast<std::uint32_t>(id), WM_CONNECTION_DATA, 0,
                                             static_cast<std::intptr_t>(handle_));
}

void DisplayInterface::ThreadIsDead()
{
    // Cleared before Ended lets a waiting Stop return, so that a viewer started right afterwards
    // cannot have its new window handle wiped here.
    ViewerWindow::Set(0);
    viewer_.Ended();
}

bool RegisterDisplayInterface(DisplayInterface* display)
{
    if (display == nullptr) return false;
    DisplayInterface* none = nullptr;
    // Fails whenever a display is already registered, even if it is this same one.
    if (!registered.compare_exchange_strong(none, display)) return false;
    ReadingBuffer::Instance().AddChannel(display->GetHandle());
    return true;
}

void UnregisterDisplayInterface(DisplayInterface*)
{
    // Acts on the registered object, which is the one the engine passes.
    DisplayInterface* display = registered.load();
    if (display == nullptr) return;
    ReadingBuffer::Instance().RemoveChannel(display->GetHandle());
    registered = nullptr;
}

}  // namespace glimra
