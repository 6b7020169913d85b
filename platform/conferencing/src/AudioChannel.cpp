/*
 * Keeps the sound settings the client writes and passes each on to the endpoint, which is held
 * weakly: a channel that outlives it remembers the value and sends nothing.
 */
#include "platform/conferencing/AudioChannel.h"

namespace conferencing {

AudioChannel::AudioChannel(std::weak_ptr<Endpoint> endpoint, const ChannelInfo& info)
    : endpoint_(std::move(endpoint)), id_(info.id), incoming_(info.incoming), state_(info.state)
{
}

void AudioChannel::SetVolume(int volume)
{
    volume_ = volume;
    if (auto endpoint = endpoint_.lock()) {
        endpoint->SetVolume(id_, volume);
    }
}

void AudioChannel::SetPaused(bool paused)
{
    paused_ = paused;
    if (auto endpoint = endpoint_.lock()) {
        endpoint->SetPaused(id_, paused);
    }
}

}  // namespace conferencing
