#pragma once

#include <QObject>

#include <memory>

#include "platform/conferencing/Endpoint.h"

namespace conferencing {

// One direction of a conference's sound (IAudioChannel). Writing Volume or
// Paused takes effect on the endpoint at once.
class AudioChannel : public QObject {
    Q_OBJECT
public:
    AudioChannel(std::weak_ptr<Endpoint> endpoint, const ChannelInfo& info);

    int Id() const { return id_; }
    bool IsIncoming() const { return incoming_; }
    int State() const { return state_; }
    int Volume() const { return volume_; }
    void SetVolume(int volume);
    // True = muted.
    bool Paused() const { return paused_; }
    void SetPaused(bool paused);

    // The manager's report of the endpoint's view of the channel.
    void Update(const ChannelInfo& info) { state_ = info.state; }

signals:
    void Information();

private:
    std::weak_ptr<Endpoint> endpoint_;
    int id_;
    bool incoming_;
    int state_;
    int volume_ = 0;
    bool paused_ = false;
};

}  // namespace conferencing
