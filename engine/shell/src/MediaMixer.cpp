/*
 * Publishes the sound and video settings as an automation object. The constructor copies the
 * loaded settings into the object's fields, and a property write then changes both the field and
 * settings_, so the two stay in step.
 */
#include "corvex/shell/MediaMixer.h"

#include <algorithm>

#include "platform/automation/Server.h"

namespace corvex {

platform::automation::Object* MediaMixer::Create(platform::automation::Server& server)
{
    return new MediaMixer(server);
}

MediaMixer::MediaMixer(platform::automation::Server& server)
    : platform::automation::Object(server, server.MakePath("MediaMixer", server.NextSerial())),
      AdaptorInterfaces(server.Connection(), Path())
{
    settings_.Load();
    speakerVolume_ = settings_.SpeakerVolume;
    microphoneVolume_ = settings_.CalibratedVolume;
    muteSpeaker_ = settings_.SpeakerMute != 0;
    muteMicrophone_ = settings_.RecordMute != 0;
    videoQuality_ = settings_.ImageQuality;
    // Registration comes last because calls can arrive from here on, and they must find the loaded
    // values in place.
    registerAdaptor();
}

MediaMixer::~MediaMixer()
{
    unregisterAdaptor();
}

void MediaMixer::Release()
{
    Owner().ReleaseFor(*this, platform::automation::Server::Caller(getObject()));
}

void MediaMixer::SpeakerVolume(const int32_t& value)
{
    // A value out of range is pulled to the nearest limit, not refused: -5 becomes 0. The settings
    // get the clamped value, not the caller's.
    speakerVolume_ = std::clamp(value, 0, MaxVolume);
    settings_.SetSpeakerVolume(speakerVolume_);
}

void MediaMixer::MicrophoneVolume(const int32_t& value)
{
    microphoneVolume_ = std::clamp(value, 0, MaxVolume);
    settings_.SetMicrophoneVolume(microphoneVolume_);
}

void MediaMixer::MuteSpeaker(const bool& value)
{
    muteSpeaker_ = value;
    settings_.SetSpeakerMute(value);
}

void MediaMixer::MuteMicrophone(const bool& value)
{
    muteMicrophone_ = value;
    settings_.SetRecordMute(value);
}

void MediaMixer::ReceivingVideoQuality(const int32_t& value)
{
    videoQuality_ = std::clamp(value, 0, MaxVideoQuality);
    settings_.SetImageQuality(videoQuality_);
}

}  // namespace corvex
