#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "ctl/CriticalSection.h"
#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"

// The user's call book on the queue channel: the call the user placed and is
// waiting on, and the last conferences the engine knew and forgot. It answers
// whose join or end answers the user's call:
//   - the server's join of a conference new to the engine, in the calling
//     agent's role, is that call's join (shown or refused);
//   - the server's end of a conference the engine neither knows nor forgot
//     is that call's end (it was never joined);
//   - nothing else does: a join of anyone else's conference, or the end of one
//     the engine knew, leaves the call waiting for its own answer.
// The server's own answer to the call (its rejection), the user giving the
// call up (a hang-up that names no line's conference) and the end of the
// session drop the call without an answer from the book.
//
// Called from the shell's callers and from the channel's worker; it locks
// itself and calls nothing while locked.
class CallBook {
public:
    // The role in which the user is joined to the conference of a call the
    // user placed.
    static constexpr std::uint16_t CallerRole = 4;
    // How many forgotten conferences are remembered: the server names one
    // again soon after, if at all.
    static constexpr std::size_t ForgottenKept = 16;

    // The user placed a call to the callee; false (and nothing changes) while
    // an earlier call still waits.
    bool Place(const ctl::String& callee);
    // A join reached the engine for a conference it knew already (`known`) or
    // not, in the user's role given: the waiting call's callee when it is that
    // call's join, which takes the call.
    std::optional<ctl::String> AnsweredByJoin(bool known, std::uint16_t role);
    // The server ended a conference the engine knew already (`known`) or not:
    // the waiting call's callee when it is that call's end, which takes the
    // call.
    std::optional<ctl::String> AnsweredByEnd(bool known, const ctl::GlobalUniqueId& conferenceId);
    // The call is over without the book's answer; its callee, if one waited.
    std::optional<ctl::String> Drop();
    // The user hung up. A hang-up that names no line's conference gives up
    // the call placed (the waiting caller's way to end it): its callee, if one
    // waited. One that names a line's conference ends that conference alone.
    std::optional<ctl::String> HungUp(bool namesConference);

    // The engine forgot the conference (ended, declined, refused, given up):
    // the server may still name it, and that is no word on the user's call.
    void Forgot(const ctl::GlobalUniqueId& conferenceId);

    // The session ended: no call waits, nothing is remembered.
    void Clear();

private:
    std::optional<ctl::String> TakeLocked();
    bool WasForgotten(const ctl::GlobalUniqueId& conferenceId) const;

    ctl::CriticalSection lock_;
    std::optional<ctl::String> waiting_;
    std::deque<ctl::GlobalUniqueId> forgotten_;
};
