#include "corvex/home/CallBook.h"

#include <algorithm>

bool CallBook::Place(const ctl::String& callee)
{
    ctl::ScopedLock guard(lock_);
    if (waiting_)
        return false;
    waiting_ = callee;
    return true;
}

std::optional<ctl::String> CallBook::AnsweredByJoin(bool known, std::uint16_t role)
{
    // The call's conference is new to the engine when its join comes, and the
    // user is in it as the calling agent; anyone else's join is no answer.
    if (known || role != CallerRole)
        return std::nullopt;
    ctl::ScopedLock guard(lock_);
    return TakeLocked();
}

std::optional<ctl::String> CallBook::AnsweredByEnd(bool known, const ctl::GlobalUniqueId& conferenceId)
{
    // The call ends before the user was joined to it: the server names a
    // conference the engine never held. One it held, or forgot, is another's.
    if (known)
        return std::nullopt;
    ctl::ScopedLock guard(lock_);
    if (WasForgotten(conferenceId))
        return std::nullopt;
    return TakeLocked();
}

std::optional<ctl::String> CallBook::Drop()
{
    ctl::ScopedLock guard(lock_);
    return TakeLocked();
}

std::optional<ctl::String> CallBook::HungUp(bool namesConference)
{
    if (namesConference)
        return std::nullopt;
    return Drop();
}

void CallBook::Forgot(const ctl::GlobalUniqueId& conferenceId)
{
    ctl::ScopedLock guard(lock_);
    forgotten_.push_back(conferenceId);
    if (forgotten_.size() > ForgottenKept)
        forgotten_.pop_front();
}

void CallBook::Clear()
{
    ctl::ScopedLock guard(lock_);
    waiting_.reset();
    forgotten_.clear();
}

std::optional<ctl::String> CallBook::TakeLocked()
{
    std::optional<ctl::String> call;
    call.swap(waiting_);
    return call;
}

bool CallBook::WasForgotten(const ctl::GlobalUniqueId& conferenceId) const
{
    return std::ranges::find(forgotten_, conferenceId) != forgotten_.end();
}
