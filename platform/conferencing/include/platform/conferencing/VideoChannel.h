#pragma once

#include <QObject>

#include <memory>

#include "platform/conferencing/Endpoint.h"

namespace conferencing {

// One direction of a conference's picture (IVideoChannel). Writing Paused or
// ImageQuality takes effect on the endpoint at once.
class VideoChannel : public QObject {
    Q_OBJECT
public:
    VideoChannel(std::weak_ptr<Endpoint> endpoint, const ChannelInfo& info);

    int Id() const { return id_; }
    bool IsIncoming() const { return incoming_; }
    bool Active() const { return active_; }
    bool Paused() const { return paused_; }
    void SetPaused(bool paused);
    // 0 (smooth) to 31 (sharp).
    int ImageQuality() const { return quality_; }
    void SetImageQuality(int quality);

    // The manager's report of the endpoint's view of the channel.
    void Update(const ChannelInfo& info);

private:
    std::weak_ptr<Endpoint> endpoint_;
    int id_;
    bool incoming_;
    bool active_;
    bool paused_;
    int quality_ = 0;
};

}  // namespace conferencing
