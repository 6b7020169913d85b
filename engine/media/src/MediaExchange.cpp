#include "corvex/media/MediaExchange.h"

#include <mutex>

#include "ctl/Network.h"
#include "corvex/media/EndPoint.h"
#include "corvex/media/MediaControl.h"

namespace {

std::mutex instanceLock;
MediaExchange* instance = nullptr;

}  // namespace

bool MediaExchange::MakeInstance(std::unique_ptr<RelayEndPoint> endpoint)
{
    std::lock_guard<std::mutex> guard(instanceLock);
    if (instance)
        return false;
    instance = new MediaExchange(std::move(endpoint));
    return true;
}

MediaExchange& MediaExchange::Instance()
{
    std::lock_guard<std::mutex> guard(instanceLock);
    if (!instance)
        instance = new MediaExchange(std::make_unique<::EndPoint>());
    return *instance;
}

MediaExchange::MediaExchange(std::unique_ptr<RelayEndPoint> endpoint) : endpoint_(std::move(endpoint)) {}

void MediaExchange::SetOwner(MediaControl* owner)
{
    ctl::ScopedLock guard(lock_);
    owner_ = owner;
    waiting_.reset();
}

bool MediaExchange::ReleaseOwner(MediaControl* owner)
{
    ctl::ScopedLock guard(lock_);
    if (owner_ != owner)
        return false;
    owner_ = nullptr;
    waiting_.reset();
    return true;
}

MediaExchange::State MediaExchange::GetState()
{
    ctl::ScopedLock guard(lock_);
    return state_;
}

bool MediaExchange::CopySession(MediaSession& session)
{
    ctl::ScopedLock guard(lock_);
    if (!owner_)
        return false;
    session = owner_->Session();
    return true;
}

// Under the lock: the owner cannot go while it is told.
void MediaExchange::Report(std::int32_t code)
{
    if (owner_)
        owner_->ReportJoinResult(code, owner_->Session().conferenceId);
}

void MediaExchange::PlaceCall(const Grant& grant)
{
    endpoint_->SetMediaParameters(this, grant.capabilities, grant.name, grant.voice, grant.video, grant.data);
    ctl::String host = grant.conferencingHost;
    if (host.empty())
        ctl::GetComputerName(host);
    if (!endpoint_->MakeCall(host, callToken_)) {
        callToken_.clear();
        // No call, so nothing will ever establish the media: the join
        // fails now, and the session with the media server ends.
        Report(CallFailed);
        if (owner_)
            owner_->Close(0);
        return;
    }
    endpoint_->OpenDataStream();
    state_ = CallPlaced;
}

void MediaExchange::OnSession(const ctl::String& conferencingHost, std::uint32_t capabilities,
                              const ctl::String& name, bool voice, bool video, bool data, const MediaControl* from)
{
    ctl::ScopedLock guard(lock_);
    if (from && owner_ != from)
        return;
    Grant grant{conferencingHost, capabilities, name, voice, video, data, from ? from : owner_};
    switch (state_) {
    case Idle:
        PlaceCall(grant);
        return;
    case CallPlaced:
        Report(GrantedWhilePlacing);
        return;
    case CallEstablished:
        endpoint_->ReopenStreams();
        Report(Up);
        return;
    case AfterReset:
        // The call of the session before still ends: the conferencing
        // application takes one call at a time, so this session's call
        // follows once that one has ended.
        if (!callToken_.empty()) {
            waiting_ = std::make_unique<Grant>(std::move(grant));
            return;
        }
        Report(GrantedAfterReset);
        return;
    }
}

void MediaExchange::OnCallEstablished()
{
    ctl::ScopedLock guard(lock_);
    const ctl::String token = callToken_;
    OnCallEstablished(token);
}

void MediaExchange::OnCallEstablished(const ctl::String& token)
{
    ctl::ScopedLock guard(lock_);
    // A call cleared by a reset may still come up: it serves no session.
    if (state_ != CallPlaced || token != callToken_)
        return;
    state_ = CallEstablished;
    Report(Up);
}

void MediaExchange::OnCallFinished()
{
    ctl::ScopedLock guard(lock_);
    const ctl::String token = callToken_;
    OnCallFinished(token);
}

void MediaExchange::OnCallFinished(const ctl::String& token)
{
    ctl::ScopedLock guard(lock_);
    if (token != callToken_)
        return;
    const State was = state_;
    state_ = Idle;
    callToken_.clear();
    if (was == AfterReset) {
        // A call cleared by a reset ends nothing more: the session it stood
        // on is gone already, and a newer one must not be closed by it. A
        // session granted meanwhile places its call now.
        if (std::unique_ptr<Grant> grant = std::move(waiting_); grant && grant->from == owner_)
            PlaceCall(*grant);
        return;
    }
    if (was != CallPlaced && was != CallEstablished)
        return;
    // A call that never came up fails its join.
    if (was == CallPlaced)
        Report(CallFailed);
    if (owner_)
        owner_->Close(0);
    // The streams end with the call they serve, as at a hang-up: the voice and
    // video streams have closed with their channels, but the data stream was
    // opened for the session and would stay connected until the user hangs up
    // (the conferencing application killed mid-call). Under the lock, so that
    // a session granted afterwards keeps the data stream it opens.
    endpoint_->CloseAllStreams();
}

void MediaExchange::Reset(bool detach, const MediaControl* from)
{
    // Under the lock: a session granted while the reset runs has placed its
    // call and opened its data stream before the streams close, so none of
    // them outlives the reset.
    ctl::ScopedLock guard(lock_);
    if (from && owner_ != from)
        return;
    endpoint_->CloseAllStreams();
    if (detach)
        return;
    waiting_.reset();
    if (state_ == CallPlaced || state_ == CallEstablished) {
        endpoint_->ClearCall(callToken_);
        state_ = AfterReset;
    }
}
