#include "glimra/threads/NamedThread.h"

#include <future>
#include <memory>

#include "glimra/interface/DebugOutput.h"
#include "glimra/interface/GlimraException.h"
#include "platform/msgloop/Message.h"

namespace glimra {

namespace {

thread_local NamedThread* currentThread = nullptr;
// The object Self built for a thread the library did not create; freed when
// that thread ends.
thread_local std::unique_ptr<NamedThread> nativeThread;

}  // namespace

NamedThread::NamedThread(const char* name)
    : name_(name != nullptr ? name : "DummyWindow4"), finished_(mutex_), wake_(false, true)
{
}

NamedThread::NamedThread(NativeTag, const char* name) : NamedThread(name)
{
    state_ = Native;
    id_ = platform::msgloop::CurrentThreadId();
}

NamedThread::~NamedThread()
{
    if (!deleteAfterRun_) Join();
}

NamedThread::State NamedThread::GetState()
{
    ThreadMutexLock guard(mutex_);
    return state_;
}

void NamedThread::Start()
{
    std::promise<void> started;
    std::future<void> running = started.get_future();
    {
        ThreadMutexLock guard(mutex_);
        if (state_ != Created) return;
        state_ = Started;
        thread_ = std::thread([this, started = std::move(started)]() mutable {
            {
                ThreadMutexLock guard(mutex_);
                id_ = platform::msgloop::CurrentThreadId();
            }
            started.set_value();
            Entry();
        });
        // A thread that frees itself is never joined.
        if (deleteAfterRun_) thread_.detach();
    }
    // The id is known once Start returns, so that messages can be posted to
    // the thread at once. A thread that frees itself may be gone by now:
    // nothing of the object is touched after this wait.
    running.wait();
}

NamedThread* NamedThread::Join()
{
    if (deleteAfterRun_) throw GlimraException(GlimraException::kLogicalError, kJoinSelfDeleting);
    ThreadMutexLock guard(mutex_);
    if (!thread_.joinable()) return this;
    while (state_ == Started) finished_.Wait();
    thread_.join();
    return this;
}

NamedThread* NamedThread::Self()
{
    if (currentThread == nullptr) {
        nativeThread.reset(new NamedThread(NativeTag{}, "DummyWindow5"));
        currentThread = nativeThread.get();
    }
    return currentThread;
}

void NamedThread::Entry()
{
    currentThread = this;
    try {
        Run();
    } catch (const GlimraException&) {
    } catch (const std::exception& error) {
        // Any other failure ends the thread in the same orderly way.
        DebugOutput(error.what());
    }
    bool deleteAfterRun;
    {
        ThreadMutexLock guard(mutex_);
        state_ = Stopped;
        finished_.Signal();
        deleteAfterRun = deleteAfterRun_;
    }
    currentThread = nullptr;
    if (deleteAfterRun) delete this;
}

}  // namespace glimra
