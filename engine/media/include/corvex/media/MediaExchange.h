#pragma once

#include <cstdint>
#include <memory>

#include "ctl/CriticalSection.h"
#include "ctl/String.h"
#include "corvex/media/MediaControl.h"
#include "corvex/media/RelayEndPoint.h"

// The process's one media exchange: once a media session is granted it places
// the call to the local conferencing application and opens the data stream,
// and it tells the media control it serves (the one built last) when the call
// is established or cleared. The media control passes the outcome on as the
// conference's join result.
//
// The owner is only called under the exchange's lock, and the owner lets go
// of the exchange under that lock, so no report reaches a media control that
// is gone. The lock is recursive: a report may come back into the exchange
// (a rejected join resets it) on the same thread.
class MediaExchange {
public:
    enum State : std::int32_t {
        Idle = 0,
        AfterReset = 1,
        CallPlaced = 2,
        CallEstablished = 3,
    };

    // Join results the exchange reports besides those of the media control.
    enum Result : std::int32_t {
        Up = 0,
        GrantedAfterReset = 1,
        GrantedWhilePlacing = 2,
        // The call could not be placed, or was cleared before it was
        // established.
        CallFailed = 11,
    };

    // Made on first use, with the relay endpoint; never deleted.
    static MediaExchange& Instance();
    // Makes the process's exchange with this endpoint in place of the relay
    // (a program's tests that play the call themselves); false when it has
    // been made already.
    static bool MakeInstance(std::unique_ptr<RelayEndPoint> endpoint);

    explicit MediaExchange(std::unique_ptr<RelayEndPoint> endpoint);
    MediaExchange(const MediaExchange&) = delete;
    MediaExchange& operator=(const MediaExchange&) = delete;
    virtual ~MediaExchange() = default;

    // The relay's notes on the call placed last (tests that play the relay).
    virtual void OnCallEstablished();
    virtual void OnCallFinished();
    // The relay's notes on the call of the token. A call cleared by a reset
    // can still come up or end afterwards: its notes change nothing of the
    // session now served, beyond letting a session granted meanwhile place
    // its call once the cleared one has ended. Notes of any other call that
    // is not the exchange's are dropped.
    void OnCallEstablished(const ctl::String& token);
    void OnCallFinished(const ctl::String& token);

    // A media session was granted (SessionRS): see the state table. With
    // `from`, a grant that reaches the exchange after that owner let go of it
    // is dropped. A grant that comes after a reset while the cleared call
    // still ends waits for that end and then places its call.
    void OnSession(const ctl::String& conferencingHost, std::uint32_t capabilities, const ctl::String& name,
                   bool voice, bool video, bool data, const MediaControl* from = nullptr);
    // Closes the streams; without detach also clears a placed or established
    // call and waits for the next session after a reset. With `from`, only
    // while that media control is the one served: a control the exchange no
    // longer serves has no call or stream of its own here.
    void Reset(bool detach, const MediaControl* from = nullptr);

    // The media control served from now on.
    void SetOwner(MediaControl* owner);
    // Lets go of the owner when it is the one given (true then); returns once
    // no report to it is running.
    bool ReleaseOwner(MediaControl* owner);

    State GetState();
    // The session record of the media control served; false without one.
    bool CopySession(MediaSession& session);
    RelayEndPoint& EndPoint() { return *endpoint_; }

private:
    // What a session granted while the cleared call still ends needs to
    // place its call later.
    struct Grant {
        ctl::String conferencingHost;
        std::uint32_t capabilities = 0;
        ctl::String name;
        bool voice = false, video = false, data = false;
        const MediaControl* from = nullptr;
    };

    void Report(std::int32_t code);
    // Under the lock, in the idle state: places the grant's call.
    void PlaceCall(const Grant& grant);

    ctl::CriticalSection lock_;
    State state_ = Idle;
    // The call placed for the session served; after a reset, the call being
    // cleared until it has ended.
    ctl::String callToken_;
    MediaControl* owner_ = nullptr;
    std::unique_ptr<Grant> waiting_;
    // Last: the endpoint ends its calls as it goes, and their notes still
    // reach the members above.
    std::unique_ptr<RelayEndPoint> endpoint_;
};
