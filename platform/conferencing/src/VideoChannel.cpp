/*
 * Keeps a video channel's settings and passes on those the client writes while the endpoint
 * exists. The pause has two writers: SetPaused sends its value out, while Update takes over the
 * endpoint's without sending it back.
 */
#include "platform/conferencing/VideoChannel.h"

namespace conferencing {

VideoChannel::VideoChannel(std::weak_ptr<Endpoint> endpoint, const ChannelInfo& info)
    : endpoint_(std::move(endpoint)), id_(info.id), incoming_(info.incoming), active_(info.active),
      paused_(info.paused)
{
}

void VideoChannel::SetPaused(bool paused)
{
    paused_ = paused;
    if (auto endpoint = endpoint_.lock()) {
        endpoint->SetPaused(id_, paused);
    }
}

void VideoChannel::SetImageQuality(int quality)
{
    quality_ = quality;
    if (auto endpoint = endpoint_.lock()) {
        endpoint->SetImageQuality(id_, quality);
    }
}

void VideoChannel::Update(const ChannelInfo& info)
{
    active_ = info.active;
    paused_ = info.paused;
}

}  // namespace conferencing
