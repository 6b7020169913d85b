#include "glimra/threads/ServerWrapper.h"

#include <utility>

#include "glimra/interface/CaptureInterface.h"
#include "glimra/interface/DebugOutput.h"
#include "glimra/log/LogCodes.h"
#include "glimra/log/LogGroups.h"
#include "glimra/pixels/XResources.h"
#include "glimra/threads/RemoteControl.h"
#include "glimra/threads/SharerWork.h"
#include "glimra/threads/ThreadMessages.h"
#include "platform/msgloop/MessageLoop.h"

namespace glimra {

namespace {
constexpr const char* kDefaultDesktopName = "Velmora Application Sharing Window";
}

ServerWrapper::ServerWrapper(CaptureInterface& capture, std::string desktopName)
    : capture_(capture), name_(desktopName.empty() ? kDefaultDesktopName : std::move(desktopName))
{
}

void ServerWrapper::OnStart()
{
    PostLog(LogCode::kCaptureThreadStarted);
    // The queue must exist before the id is known, so that no order posted to
    // this thread is lost.
    platform::msgloop::QueueFd();
    capture_.SetWrapperThreadID(platform::msgloop::CurrentThreadId());
    // Read once the id is known: a later AllowContrl reaches this thread as
    // WM_ALLOW_CONTROL, an earlier one is in the flag.
    RemoteControl::Allow(capture_.IsControlAllowed());
}

void ServerWrapper::Run()
{
    try {
        std::unique_ptr<SharerWork> work = SharerWork::Create(capture_, name_);
        if (capture_.EngineAttached()) capture_.OnCaptureStarted();
        RunLoop(*work);
    } catch (const std::exception& error) {
        // Any error of the sharing ends it; the engine learns of the end
        // through OnInterfaceClosed, as at an ordinary stop.
        DebugOutput(error.what());
    } catch (...) {
        DebugOutput("Glimra::ServerWrapper::Run end catch all exception!");
    }
}

void ServerWrapper::RunLoop(SharerWork& work)
{
    if (capture_.SharerStopRequested()) return;
    platform::msgloop::Message message;
    for (;;) {
        if (!platform::msgloop::GetMessage(message)) {
            // Only the interface's Stop ends the sharing; a quit posted by
            // window code of this thread is not meant for it.
            if (capture_.SharerStopRequested()) return;
            continue;
        }
        Handle(work, message);
    }
}

void ServerWrapper::Handle(SharerWork& work, const platform::msgloop::Message& message)
{
    if (message.window != 0) {
        platform::msgloop::DispatchMessage(message);
        return;
    }
    const auto handle = static_cast<unsigned long>(message.lParam);
    switch (message.message) {
    case WM_REGISTER_CAPTURE_CONNECTION:
        if (added_.insert(handle).second) work.AddConnection(handle);
        capture_.OnCaptureConnectionRegistered(handle);
        break;
    case WM_UNREGISTER_CAPTURE_CONNECTION:
        work.ProcessConnection(handle, true);
        break;
    case WM_CONNECTION_DATA:
        work.ProcessConnection(handle, false);
        break;
    case WM_ALLOW_CONTROL:
        RemoteControl::Allow(message.lParam != 0);
        break;
    case WM_DISPLAY_LOST:
        throw DisplayLostError();
    default:
        break;
    }
}

void ServerWrapper::OnStop()
{
    PostLog(LogCode::kCaptureThreadStopped);
    // The sender ends before the engine hears of the close, so that no byte
    // follows OnInterfaceClosed, also when the sharing ended by itself.
    capture_.StopSender();
    if (capture_.EngineAttached()) capture_.OnInterfaceClosed();
    capture_.WrapperThreadIsDead();
}

}  // namespace glimra
