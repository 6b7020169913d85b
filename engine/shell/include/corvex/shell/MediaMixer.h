#pragma once

#include <cstdint>

#include "corvex/interfaces/IMediaMixer_adaptor.h"
#include "corvex/interfaces/IUnknown_adaptor.h"
#include "corvex/mediasettings/NetMeetingData.h"
#include "platform/automation/Object.h"

namespace corvex {

// The conferencing application's speaker and microphone volumes, mute switches
// and received video quality, which a client makes through the class factory.
// Each object reads the application's settings once, when it is made, into a
// mirror of its own; a put keeps its value within range, holds it and writes it
// where the application already has the value.
class MediaMixer final
    : public platform::automation::Object,
      public sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IUnknown_adaptor,
                                      com::velmora::CorvexAPI::IMediaMixer_adaptor> {
public:
    static constexpr std::int32_t MaxVolume = 65535;
    static constexpr std::int32_t MaxVideoQuality = 31;

    // The class object's maker.
    static platform::automation::Object* Create(platform::automation::Server& server);
    ~MediaMixer() override;

private:
    explicit MediaMixer(platform::automation::Server& server);

    // IUnknown
    void Release() override;
    // IMediaMixer
    int32_t SpeakerVolume() override { return speakerVolume_; }
    void SpeakerVolume(const int32_t& value) override;
    int32_t MicrophoneVolume() override { return microphoneVolume_; }
    void MicrophoneVolume(const int32_t& value) override;
    bool MuteSpeaker() override { return muteSpeaker_; }
    void MuteSpeaker(const bool& value) override;
    bool MuteMicrophone() override { return muteMicrophone_; }
    void MuteMicrophone(const bool& value) override;
    int32_t ReceivingVideoQuality() override { return videoQuality_; }
    void ReceivingVideoQuality(const int32_t& value) override;

    NetMeetingData settings_;
    // A value the application lacks reads -1, a missing mute switch on.
    std::int32_t speakerVolume_ = -1;
    std::int32_t microphoneVolume_ = -1;
    bool muteSpeaker_ = true;
    bool muteMicrophone_ = true;
    std::int32_t videoQuality_ = -1;
};

}  // namespace corvex
