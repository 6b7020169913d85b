/*
 * Lets threads wait with the mutex unlocked, each on its own wake event; Signal wakes the latest
 * waiter first.
 */
#include "glimra/threads/ThreadCondition.h"

#include "glimra/threads/NamedThread.h"

namespace glimra {

void ThreadCondition::Wait()
{
    NamedThread* self = NamedThread::Self();
    // Reset before the thread joins the list, so a Signal between Unlock and Wait is not lost.
    self->wake_.Reset();
    {
        std::lock_guard guard(lock_);
        self->nextWaiter_ = waiters_;
        waiters_ = self;
    }
    mutex_->Unlock();
    self->wake_.Wait();
    mutex_->Lock();
}

void ThreadCondition::Signal()
{
    std::lock_guard guard(lock_);
    if (waiters_ == nullptr) return;
    NamedThread* waiter = waiters_;
    waiters_ = waiter->nextWaiter_;
    waiter->nextWaiter_ = nullptr;
    waiter->wake_.Set();
}

}  // namespace glimra
