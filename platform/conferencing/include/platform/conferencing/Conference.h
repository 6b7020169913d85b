#pragma once

#include <QObject>

#include <map>
#include <memory>

#include "platform/conferencing/AudioChannel.h"
#include "platform/conferencing/Endpoint.h"
#include "platform/conferencing/VideoChannel.h"

namespace conferencing {

// A conference the endpoint joined a call to (IConference): its state and the
// channels of its media, reported as events on the window thread.
class Conference : public QObject {
    Q_OBJECT
public:
    Conference(std::weak_ptr<Endpoint> endpoint, int id);

    int Id() const { return id_; }
    int State() const { return state_; }

    // The manager's reports.
    void SetState(int state);
    void ChannelAdded(const ChannelInfo& info);
    void ChannelUpdated(const ChannelInfo& info);
    void ChannelRemoved(int channel);
    void AudioInformation(int channel);

signals:
    void StateChanged(int ConferenceState);
    void AudioChannelAdded(std::shared_ptr<conferencing::AudioChannel> AddedChannel);
    void AudioChannelUpdated(std::shared_ptr<conferencing::AudioChannel> UpdatedChannel);
    void AudioChannelRemoved(std::shared_ptr<conferencing::AudioChannel> RemovedChannel);
    void VideoChannelAdded(std::shared_ptr<conferencing::VideoChannel> AddedChannel);
    void VideoChannelUpdated(std::shared_ptr<conferencing::VideoChannel> UpdatedChannel);

private:
    std::weak_ptr<Endpoint> endpoint_;
    int id_;
    int state_ = csIdle;
    std::map<int, std::shared_ptr<AudioChannel>> audio_;
    std::map<int, std::shared_ptr<VideoChannel>> video_;
};

}  // namespace conferencing
