/*
 * Turns the manager's channel reports into channel objects, kept by number in one map for sound
 * and one for pictures, and announces them by signals. An added channel is stored before its
 * signal goes out, so a slot can already cause updates of it. Later reports look it up by number,
 * and an unknown number raises no signal.
 */
#include "platform/conferencing/Conference.h"

namespace conferencing {

Conference::Conference(std::weak_ptr<Endpoint> endpoint, int id) : endpoint_(std::move(endpoint)), id_(id) {}

void Conference::SetState(int state)
{
    state_ = state;
    emit StateChanged(state);
}

void Conference::ChannelAdded(const ChannelInfo& info)
{
    if (info.kind == MediaKind::Audio) {
        auto channel = std::make_shared<AudioChannel>(endpoint_, info);
        // A number added twice replaces the earlier channel here; holders of the old object keep
        // it, but updates no longer reach it.
        audio_[info.id] = channel;
        emit AudioChannelAdded(channel);
    } else {
        auto channel = std::make_shared<VideoChannel>(endpoint_, info);
        video_[info.id] = channel;
        emit VideoChannelAdded(channel);
    }
}

void Conference::ChannelUpdated(const ChannelInfo& info)
{
    // An update of a channel never added is a report out of order: nothing to update.
    if (info.kind == MediaKind::Audio) {
        const auto found = audio_.find(info.id);
        if (found != audio_.end()) {
            auto channel = found->second;
            channel->Update(info);
            emit AudioChannelUpdated(channel);
        }
    } else {
        const auto found = video_.find(info.id);
        if (found != video_.end()) {
            auto channel = found->second;
            channel->Update(info);
            emit VideoChannelUpdated(channel);
        }
    }
}

void Conference::ChannelRemoved(int channel)
{
    if (const auto found = audio_.find(channel); found != audio_.end()) {
        // The copy keeps the channel alive past the erase, for the slots that receive it.
        auto removed = found->second;
        audio_.erase(found);
        emit AudioChannelRemoved(removed);
    }
    // The kit reports no removal of a video channel; the conference only forgets it.
    video_.erase(channel);
}

void Conference::AudioInformation(int channel)
{
    if (const auto found = audio_.find(channel); found != audio_.end()) {
        auto held = found->second;
        emit held->Information();
    }
}

}  // namespace conferencing
