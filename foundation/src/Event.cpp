/*
 * Implements an event as a flag in an object that the Event owns through its handle. Set and Reset
 * change the flag under the wait lock, and Wait hands the handle to the shared wait routine.
 */
#include "ctl/Event.h"

#include "WaitableObject.h"

namespace ctl {

namespace {

class EventObject : public detail::WaitableObject {
public:
    EventObject(bool signalled, bool manualReset) : signalled_(signalled), manualReset_(manualReset) {}

    bool Signalled(std::thread::id) const override { return signalled_; }
    bool Acquire(std::thread::id) override
    {
        // An auto-reset event gives up its signal here; a manual-reset one stays signalled until
        // Reset.
        if (!manualReset_)
            signalled_ = false;
        return false;
    }

    void SetSignalled(bool signalled)
    {
        // Set before the wake. It is a flag, not a count: two Sets without a wait between them
        // leave one signal.
        signalled_ = signalled;
        if (signalled)
            WakeWaiters();
    }

private:
    bool signalled_;
    const bool manualReset_;
};

EventObject* Object(WaitHandle handle)
{
    return static_cast<EventObject*>(handle);
}

}  // namespace

Event::Event(bool initialState, bool manualReset) : handle(new EventObject(initialState, manualReset)) {}

Event::~Event()
{
    delete Object(handle);
}

void Event::Set()
{
    std::lock_guard lock(detail::WaitLock());
    Object(handle)->SetSignalled(true);
}

void Event::Reset()
{
    std::lock_guard lock(detail::WaitLock());
    Object(handle)->SetSignalled(false);
}

std::uint32_t Event::Wait(std::uint32_t timeoutMs)
{
    return detail::WaitForObjects(&handle, 1, false, timeoutMs);
}

}  // namespace ctl
