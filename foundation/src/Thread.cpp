#include "ctl/Thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "ctl/SynchronizationObject.h"
#include "Guarded.h"

namespace ctl {

namespace {

// Handed to the new thread; it reports the thread's id back to Start and is
// freed by the new thread.
struct StartBlock {
    Thread* thread;
    std::promise<std::uint32_t> id;
};

}  // namespace

std::uint32_t Thread::Start()
{
    auto* block = new StartBlock{this, {}};
    auto id = block->id.get_future();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nobody joins a worker: it ends by itself and deletes its object.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    int error = pthread_create(&handle, &attributes, &Thread::ThreadProc, block);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete block;
        return 0;
    }
    return id.get();
}

void* Thread::ThreadProc(void* argument)
{
    auto* block = static_cast<StartBlock*>(argument);
    Thread* self = block->thread;
    block->id.set_value(static_cast<std::uint32_t>(::syscall(SYS_gettid)));
    delete block;

    // A hook that throws is reported and the thread goes on to its end: OnStop
    // always runs, because owners wait for the signal it gives.
    auto failure = detail::Attempt("Thread OnStart", [&] { self->OnStart(); });
    if (!failure)
        failure = detail::Attempt("Thread Run", [&] { self->Run(); });
    if (failure)
        detail::Publish(*failure);
    if (auto stopFailure = detail::Attempt("Thread OnStop", [&] { self->OnStop(); }))
        detail::Publish(*stopFailure);
    delete self;
    return nullptr;
}

void Sleep(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace ctl
