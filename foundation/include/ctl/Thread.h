#pragma once

#include <cstdint>

namespace ctl {

// Base of every worker thread. Start runs OnStart, Run and OnStop on a new thread
// and then deletes the object: a started thread owns itself, and nobody may touch
// it after Run has returned. An owner that must know when it has finished waits
// for a signal that the thread gives from OnStop or at the end of Run.
//
// Whatever a hook throws ends at the thread's edge: it is reported through the
// report centre (an error report naming the hook and the exception's text) and
// the process goes on. Run is skipped when OnStart threw; OnStop runs in any
// case, so an owner waiting for its signal is never left waiting.
class Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual ~Thread() = default;

    // Creates the thread, running at once; returns its id (the kernel's thread id,
    // gettid). 0 when no thread could be created: then no hook runs and the
    // object still belongs to the caller.
    std::uint32_t Start();

protected:
    virtual void OnStart() {}
    virtual void OnStop() {}
    virtual void Run() {}

private:
    static void* ThreadProc(void* argument);
};

}  // namespace ctl
