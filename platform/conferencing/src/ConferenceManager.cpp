/*
 * Starts the endpoint once, then receives its reports and routes them by number to the calls and
 * conferences held in two maps. New objects are stored before they are announced; a final state
 * takes an object out of its map before the object is told, so further reports caused by a slot no
 * longer find it. The first OnReady settles the outcome, and a ready manager counts in KitStatus
 * until it is destroyed.
 */
#include "platform/conferencing/ConferenceManager.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "platform/conferencing/KitStatus.h"

namespace conferencing {

namespace {

// An accepted call counts as ended too: 5 takes it out of the map, while 2 (ringing) and the
// unnamed 1, 3 and 4 keep it.
bool CallEnded(int state)
{
    return state == csInvalid || state == csAccepted || state == csRejected || state == csCanceled;
}

}  // namespace

ConferenceManager::ConferenceManager(std::shared_ptr<Endpoint> endpoint, QObject* parent)
    : QObject(parent), endpoint_(std::move(endpoint))
{
}

ConferenceManager::~ConferenceManager()
{
    // Stopping comes first, so that no report reaches a manager half destroyed.
    if (started_) {
        endpoint_->Stop();
    }
    if (ready_) {
        KitStatus::Instance().ManagerGone();
    }
}

bool ConferenceManager::Initialize(bool async)
{
    if (!started_) {
        // Set before Start, because the endpoint may report from within it, and a slot that calls
        // Initialize again must not start it twice.
        started_ = true;
        endpoint_->Start(*this);
    }
    // Start may have answered already; Ready was then emitted before the loop below could listen,
    // and waiting would last the whole time-out.
    if (async || ready_ || failed_) {
        return async ? !failed_ : ready_;
    }
    // The caller waits as for a blocking call, while the window thread's timers
    // and painting go on; an endpoint that never answers ends the wait.
    QPointer<ConferenceManager> self(this);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &ConferenceManager::Ready, &loop, &QEventLoop::quit);
    timer.start(initializeTimeout_);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Code run by the loop may have destroyed the manager; the guard is then null and ready_ must
    // not be read.
    return self && ready_;
}

void ConferenceManager::OnReady(bool success)
{
    if (ready_ || failed_) {
        return;
    }
    ready_ = success;
    failed_ = !success;
    if (success) {
        KitStatus::Instance().ManagerReady();
    }
    emit Ready(success);
}

void ConferenceManager::OnCallCreated(int call, const QString& address)
{
    auto created = std::make_shared<Call>(endpoint_, call, address);
    calls_[call] = created;
    emit CallCreated(created);
}

void ConferenceManager::OnCallState(int call, int state)
{
    const auto found = calls_.find(call);
    if (found == calls_.end()) {
        return;
    }
    // Held here, as the erase may drop the last other reference before SetState emits.
    auto held = found->second;
    if (CallEnded(state)) {
        calls_.erase(found);
    }
    held->SetState(state);
}

void ConferenceManager::OnConferenceCreated(int conference)
{
    auto created = std::make_shared<Conference>(endpoint_, conference);
    conferences_[conference] = created;
    emit ConferenceCreated(created);
}

void ConferenceManager::OnConferenceState(int conference, int state)
{
    const auto found = conferences_.find(conference);
    if (found == conferences_.end()) {
        return;
    }
    auto held = found->second;
    if (state == csIdle) {
        conferences_.erase(found);
    }
    held->SetState(state);
}

void ConferenceManager::OnChannelAdded(int conference, const ChannelInfo& channel)
{
    if (auto* held = Find(conference)) {
        held->ChannelAdded(channel);
    }
}

void ConferenceManager::OnChannelUpdated(int conference, const ChannelInfo& channel)
{
    if (auto* held = Find(conference)) {
        held->ChannelUpdated(channel);
    }
}

void ConferenceManager::OnChannelRemoved(int conference, int channel)
{
    if (auto* held = Find(conference)) {
        held->ChannelRemoved(channel);
    }
}

void ConferenceManager::OnAudioInformation(int conference, int channel)
{
    if (auto* held = Find(conference)) {
        held->AudioInformation(channel);
    }
}

Conference* ConferenceManager::Find(int conference) const
{
    const auto found = conferences_.find(conference);
    return found == conferences_.end() ? nullptr : found->second.get();
}

}  // namespace conferencing
