#include "confendpoint/LocalEndpoint.h"

#include <QString>

namespace conferencing::local {

namespace {

// The conference of a call carries the call's number.
ChannelInfo InfoOf(const CallStackEvents::Channel& channel, bool open)
{
    ChannelInfo info;
    info.id = channel.id;
    info.kind = channel.video ? MediaKind::Video : MediaKind::Audio;
    info.incoming = channel.incoming;
    // Any state but idle means the channel carries sound.
    constexpr int AudioCarrying = 1;
    info.state = open ? AudioCarrying : asIdle;
    info.active = open;
    return info;
}

}  // namespace

LocalEndpoint::LocalEndpoint(Settings settings) : settings_(std::move(settings)) {}

LocalEndpoint::~LocalEndpoint()
{
    Stop();
}

std::uint32_t LocalEndpoint::Port() const
{
    return stack_ ? stack_->Port() : 0;
}

void LocalEndpoint::Start(EndpointEvents& events)
{
    if (context_)
        return;
    events_ = &events;
    context_ = std::make_unique<QObject>();
    stack_ = std::make_unique<CallStack>(static_cast<CallStackEvents&>(*this));
    if (settings_.rtpPortBase != 0) {
        stack_->rtpPortBase = settings_.rtpPortBase;
        stack_->rtpPortMaximum = settings_.rtpPortMaximum;
    }
    const std::optional<ListenAddress> where = settings_.listen ? settings_.listen : DefaultListenAddress();
    const bool listening = where && stack_->Listen(*where);
    Post([listening](EndpointEvents& reported) { reported.OnReady(listening); });
}

void LocalEndpoint::Stop()
{
    // The stack's threads end here, so none posts once the context goes.
    if (stack_)
        stack_->Close();
    stack_.reset();
    context_.reset();
    events_ = nullptr;
}

void LocalEndpoint::Accept(int call)
{
    if (!stack_)
        return;
    // The conference is reported before the answer goes, so that it exists
    // when the stack tells of the answer's channels (they are posted after).
    const auto answered = stack_->Answer(call, true, [this, call] {
        Post([call](EndpointEvents& reported) {
            reported.OnCallState(call, csAccepted);
            reported.OnConferenceCreated(call);
        });
    });
    // The caller went before the answer: the conference it would have had
    // goes idle at once.
    if (answered == CallStack::Answered::Gone)
        Post([call](EndpointEvents& reported) { reported.OnConferenceState(call, csIdle); });
}

void LocalEndpoint::Reject(int call)
{
    if (!stack_)
        return;
    stack_->Answer(call, false, [this, call] {
        Post([call](EndpointEvents& reported) { reported.OnCallState(call, csRejected); });
    });
}

void LocalEndpoint::SetVolume(int, int) {}

void LocalEndpoint::SetPaused(int, bool) {}

void LocalEndpoint::SetImageQuality(int, int) {}

void LocalEndpoint::OnRinging(int call, const std::string& address)
{
    const QString from = QString::fromStdString(address);
    Post([call, from](EndpointEvents& reported) {
        reported.OnCallCreated(call, from);
        reported.OnCallState(call, csRing);
    });
}

void LocalEndpoint::OnEstablished(int call)
{
    Post([call](EndpointEvents& reported) { reported.OnConferenceState(call, csActive); });
}

void LocalEndpoint::OnChannelOpened(int call, const Channel& channel)
{
    const ChannelInfo info = InfoOf(channel, true);
    Post([call, info](EndpointEvents& reported) { reported.OnChannelAdded(call, info); });
}

void LocalEndpoint::OnChannelClosed(int call, const Channel& channel)
{
    const ChannelInfo info = InfoOf(channel, false);
    Post([call, info](EndpointEvents& reported) {
        // A picture that stops is told as inactive; the kit removes only sound.
        if (info.kind == MediaKind::Video)
            reported.OnChannelUpdated(call, info);
        reported.OnChannelRemoved(call, info.id);
    });
}

void LocalEndpoint::OnCallEnded(int call, CallEnd how)
{
    Post([call, how](EndpointEvents& reported) {
        switch (how) {
        case CallEnd::Canceled: reported.OnCallState(call, csCanceled); break;
        case CallEnd::Rejected: break;
        case CallEnd::Ended: reported.OnConferenceState(call, csIdle); break;
        }
    });
}

void LocalEndpoint::Post(std::function<void(EndpointEvents&)> report)
{
    QMetaObject::invokeMethod(
        context_.get(),
        [this, report = std::move(report)] {
            if (events_)
                report(*events_);
        },
        Qt::QueuedConnection);
}

}  // namespace conferencing::local
