/*
 * Implements a recursive mutex that belongs to a thread and can be waited for together with other
 * objects. Its state changes under the one WaitLock, which the functions here take before calling
 * Acquire, Release or Abandon. Each thread lists the mutexes it owns, so that its end can free
 * them for others.
 */
#include "ctl/Mutex.h"

#include <algorithm>

#include "WaitableObject.h"

namespace ctl {

namespace {

class MutexObject;

// The mutexes a thread owns; when the thread ends, each is left abandoned for
// the next waiter. Touched only under WaitLock.
struct OwnedMutexes {
    std::vector<MutexObject*> mutexes;
    ~OwnedMutexes();
};

thread_local OwnedMutexes t_owned;

class MutexObject : public detail::WaitableObject {
public:
    ~MutexObject() override
    {
        // The owner may be another thread that is still running; its list must not keep a pointer
        // to a deleted object.
        if (ownerList_)
            std::erase(ownerList_->mutexes, this);
    }

    bool Signalled(std::thread::id self) const override { return count_ == 0 || owner_ == self; }

    bool Acquire(std::thread::id self) override
    {
        // Only the first acquisition records the owner; later ones by the same thread just count,
        // and each needs its own Release.
        if (count_++ == 0) {
            owner_ = self;
            ownerList_ = &t_owned;
            ownerList_->mutexes.push_back(this);
        }
        // The result tells that the previous owner ended without releasing. The flag is cleared
        // here, so just one acquirer learns of it.
        bool abandoned = abandoned_;
        abandoned_ = false;
        return abandoned;
    }

    bool Release(std::thread::id self)
    {
        if (count_ == 0 || owner_ != self)
            return false;
        if (--count_ == 0)
            Free(false);
        return true;
    }

    // Called when the owning thread ends.
    void Abandon()
    {
        count_ = 0;
        ownerList_ = nullptr;  // the list is going away and drops it itself
        Free(true);
    }

private:
    void Free(bool abandoned)
    {
        if (ownerList_)
            std::erase(ownerList_->mutexes, this);
        ownerList_ = nullptr;
        owner_ = {};
        abandoned_ = abandoned;
        WakeWaiters();
    }

    std::uint32_t count_ = 0;
    std::thread::id owner_;
    OwnedMutexes* ownerList_ = nullptr;
    bool abandoned_ = false;
};

OwnedMutexes::~OwnedMutexes()
{
    std::lock_guard lock(detail::WaitLock());
    // The list is moved out first, and Abandon clears ownerList_ before Free, so nothing erases
    // from the vector while this loop walks it.
    auto left = std::move(mutexes);
    for (MutexObject* mutex : left)
        mutex->Abandon();
}

MutexObject* Object(WaitHandle handle)
{
    return static_cast<MutexObject*>(handle);
}

}  // namespace

Mutex::Mutex(bool initiallyOwned) : handle(new MutexObject)
{
    if (initiallyOwned) {
        std::lock_guard lock(detail::WaitLock());
        Object(handle)->Acquire(std::this_thread::get_id());
    }
}

Mutex::~Mutex()
{
    std::lock_guard lock(detail::WaitLock());
    delete Object(handle);
}

std::uint32_t Mutex::Wait(std::uint32_t timeoutMs)
{
    return detail::WaitForObjects(&handle, 1, false, timeoutMs);
}

bool Mutex::Release()
{
    std::lock_guard lock(detail::WaitLock());
    return Object(handle)->Release(std::this_thread::get_id());
}

}  // namespace ctl
