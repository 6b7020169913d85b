/*
 * Lets a test play the endpoint's part: the reporting methods hand their arguments straight to the
 * manager given to Start, and its slots have run by the time they return. Before Start and after
 * Stop there is no receiver, and reports are dropped. Calls from the manager's objects are
 * recorded rather than carried out, for the test to compare.
 */
#include "platform/conferencing/ScriptedEndpoint.h"

namespace conferencing {

void ScriptedEndpoint::Start(EndpointEvents& events)
{
    // Kept before the mode is played, so that a slot run by OnReady can already ring or report.
    events_ = &events;
    switch (startMode_) {
        case StartMode::Ready:
            events.OnReady(true);
            break;
        case StartMode::Fail:
            events.OnReady(false);
            break;
        case StartMode::Silent:
            break;
    }
}

void ScriptedEndpoint::ReportReady(bool success)
{
    if (events_) {
        events_->OnReady(success);
    }
}

int ScriptedEndpoint::OfferCall(const QString& address)
{
    // The number is used up even when nobody listens, so calls count 1, 2, 3 across restarts too.
    const int call = nextCall_++;
    if (events_) {
        events_->OnCallCreated(call, address);
    }
    return call;
}

int ScriptedEndpoint::Ring(const QString& address)
{
    // The manager must know the call before a state can reach it: the first Ring offers call 1,
    // then reports state 2 for it.
    const int call = OfferCall(address);
    SetCallState(call, csRing);
    return call;
}

void ScriptedEndpoint::SetCallState(int call, int state)
{
    if (events_) {
        events_->OnCallState(call, state);
    }
}

void ScriptedEndpoint::CreateConference(int conference)
{
    if (events_) {
        events_->OnConferenceCreated(conference);
    }
}

void ScriptedEndpoint::SetConferenceState(int conference, int state)
{
    if (events_) {
        events_->OnConferenceState(conference, state);
    }
}

void ScriptedEndpoint::AddChannel(int conference, const ChannelInfo& channel)
{
    if (events_) {
        events_->OnChannelAdded(conference, channel);
    }
}

void ScriptedEndpoint::UpdateChannel(int conference, const ChannelInfo& channel)
{
    if (events_) {
        events_->OnChannelUpdated(conference, channel);
    }
}

void ScriptedEndpoint::RemoveChannel(int conference, int channel)
{
    if (events_) {
        events_->OnChannelRemoved(conference, channel);
    }
}

void ScriptedEndpoint::AudioInformation(int conference, int channel)
{
    if (events_) {
        events_->OnAudioInformation(conference, channel);
    }
}

std::vector<ScriptedEndpoint::Write> ScriptedEndpoint::WritesOf(const QString& what) const
{
    std::vector<Write> found;
    for (const auto& write : writes_) {
        if (write.what == what) {
            found.push_back(write);
        }
    }
    return found;
}

}  // namespace conferencing
