#include "glimra/viewer/MainDisplayThread.h"

#include <string>

#include "glimra/interface/CriticalException.h"
#include "glimra/interface/DebugOutput.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/log/LogCodes.h"
#include "glimra/log/LogGroups.h"
#include "glimra/threads/ThreadMessages.h"
#include "glimra/viewer/DisplayWindow.h"
#include "platform/msgloop/MessageLoop.h"

namespace glimra {

namespace msgloop = platform::msgloop;

MainDisplayThreadManager::MainDisplayThreadManager(StreamTransport& transport)
    : HiddenWindow("DummyWindow"), transport_(transport), owner_(NamedThread::Self())
{
}

MainDisplayThreadManager::~MainDisplayThreadManager()
{
    ThreadMutexLock lock(mutex_);
    // Threads still running are asked to end, so that the wait below cannot
    // outlast a viewer that was never told to stop. One without a queue yet
    // sees the stopping mark once it has one.
    stopping_ = true;
    for (MainDisplayThread* thread : threads_) msgloop::PostThreadMessage(thread->Id(), msgloop::WM_QUIT, 0, 0);
    while (!threads_.empty()) {
        // Each ending thread posts WM_QUIT to this thread, which wakes the
        // wait; meanwhile the thread's own messages are handled.
        mutex_.Unlock();
        msgloop::Message message;
        if (msgloop::GetMessage(message)) msgloop::DispatchMessage(message);
        mutex_.Lock();
    }
}

bool MainDisplayThreadManager::CreateThread(unsigned long handle)
{
    auto* thread = new MainDisplayThread(handle, *this, transport_);
    {
        ThreadMutexLock lock(mutex_);
        threads_.push_back(thread);
    }
    thread->Start();
    return true;
}

std::intptr_t MainDisplayThreadManager::HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (message == WM_CONNECTION_DATA) {
        ThreadMutexLock lock(mutex_);
        for (MainDisplayThread* thread : threads_) {
            if (static_cast<std::intptr_t>(thread->Handle()) == lParam) {
                msgloop::PostThreadMessage(thread->Id(), WM_CONNECTION_DATA, wParam, lParam);
                break;
            }
        }
    }
    return HiddenWindow::HandleMessage(message, wParam, lParam);
}

void MainDisplayThreadManager::RemoveThread(MainDisplayThread* thread)
{
    ThreadMutexLock lock(mutex_);
    threads_.remove(thread);
    allEnded_.Signal();
    msgloop::PostThreadMessage(owner_->Id(), msgloop::WM_QUIT, 0, 0);
}

bool MainDisplayThreadManager::Stopping()
{
    ThreadMutexLock lock(mutex_);
    return stopping_;
}

MainDisplayThread::MainDisplayThread(unsigned long handle, MainDisplayThreadManager& manager, StreamTransport& transport)
    : NamedThread("DummyWindow2"), handle_(handle), manager_(manager), transport_(transport)
{
    SetDeleteAfterRun();
}

MainDisplayThread::~MainDisplayThread()
{
    PostLog(LogCode::kMainDisplayThreadStopped);
    manager_.RemoveThread(this);
}

void MainDisplayThread::Run()
{
    PostLog(LogCode::kMainDisplayThreadStarted);
    // Every failure ends the viewer the same orderly way: the viewer is
    // destroyed here, and the thread removes itself as it ends.
    try {
        msgloop::QueueFd();
        if (manager_.Stopping()) return;
        DisplayWindow viewer(transport_);
        viewer.Initialise(handle_);
        viewer.SetQuitOnClose(true);
        for (;;) viewer.ProcessNextMessage();
    } catch (const GlimraException& error) {
        DebugOutput(("Glimra::MainDisplayThread end GlimraException " + std::to_string(error.Category()) + "/" +
                     std::to_string(error.Code()) + ".").c_str());
    } catch (const CriticalException& error) {
        DebugOutput(("Glimra::MainDisplayThread end CriticalException " + std::to_string(error.Code()) + ".").c_str());
    } catch (...) {
        DebugOutput("Glimra::MainDisplayThread end catch all exception!");
    }
}

namespace {

class MainDisplayWork : public ViewerWork {
public:
    MainDisplayWork(StreamTransport& transport, unsigned long handle) : manager_(transport)
    {
        manager_.CreateThread(handle);
    }

    void OnConnectionData(const msgloop::Message& message) override
    {
        manager_.HandleMessage(message.message, message.wParam, message.lParam);
    }

private:
    MainDisplayThreadManager manager_;
};

}  // namespace

std::unique_ptr<ViewerWork> CreateMainDisplayWork(StreamTransport& transport, unsigned long handle)
{
    return std::make_unique<MainDisplayWork>(transport, handle);
}

}  // namespace glimra
