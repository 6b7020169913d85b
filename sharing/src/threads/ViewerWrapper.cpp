/*
 * Runs one viewer on a thread with a message queue. OnStart makes the thread id known to the
 * display interface, Run creates the viewer work and feeds it messages until a quit, and OnStop
 * reports the end. Run catches what the work throws, so an error ends the viewer without leaving
 * the thread function.
 */
#include "glimra/threads/ViewerWrapper.h"

#include <string>

#include "glimra/interface/DebugOutput.h"
#include "glimra/interface/DisplayInterface.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/log/LogCodes.h"
#include "glimra/log/LogGroups.h"
#include "glimra/threads/ThreadMessages.h"
#include "glimra/threads/ViewerWork.h"
#include "platform/msgloop/MessageLoop.h"

namespace glimra {

ViewerWrapper::ViewerWrapper(DisplayInterface& display) : display_(display) {}

void ViewerWrapper::OnStart()
{
    PostLog(LogCode::kDisplayThreadStarted);
    // Creates the queue before the id is given out, so that a message posted right afterwards is
    // not lost.
    platform::msgloop::QueueFd();
    display_.SetThreadID(platform::msgloop::CurrentThreadId());
}

void ViewerWrapper::Run()
{
    try {
        std::unique_ptr<ViewerWork> work = ViewerWork::Create(display_, display_.GetHandle());
        DebugOutput("Glimra::ViewerWrapper::Run started...");
        RunLoop(*work);
        DebugOutput("Glimra::ViewerWrapper::Run end.");
    } catch (const GlimraException& error) {
        DebugOutput(("Glimra::ViewerWrapper::Run end GlimraException " + std::to_string(error.Category()) + "!").c_str());
    } catch (...) {
        DebugOutput("Glimra::ViewerWrapper::Run end catch all exception!.");
    }
}

void ViewerWrapper::RunLoop(ViewerWork& work)
{
    // A stop asked for while the id was still unknown may have posted no quit message, so the flag
    // is read once before the loop waits.
    if (display_.ViewerStopRequested()) return;
    platform::msgloop::Message message;
    while (platform::msgloop::GetMessage(message)) {
        if (message.window == 0 && message.message == WM_CONNECTION_DATA)
            work.OnConnectionData(message);
        else
            platform::msgloop::DispatchMessage(message);
    }
    DebugOutput("Glimra::ViewerWrapper::Run quit message!");
}

void ViewerWrapper::OnStop()
{
    PostLog(LogCode::kDisplayThreadStopped);
    if (display_.EngineAttached()) display_.OnInterfaceClosed();
    display_.ThreadIsDead();
}

}  // namespace glimra
