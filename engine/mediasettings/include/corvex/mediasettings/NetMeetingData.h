#pragma once

#include <cstdint>

#include "ctl/String.h"

namespace corvex {

// The engine's mirror of the conferencing application's settings in the current
// user's registry, and the operations that set what the engine needs of it: the
// directory, security, mixing, publishing and wizard values, an identity, and
// sound devices that exist.
//
// A number is a REG_BINARY value whose first four bytes are a little-endian
// 32-bit integer and is written as exactly four bytes; -1 means missing (absent,
// of another type or shorter). A text is a REG_SZ value; empty means missing.
// The mirror is as fresh as its last Read; each correcting operation ends with one.
class NetMeetingData {
public:
    // The keys under the current user's root.
    static constexpr const char* ConferencingKey = "Software\\Microsoft\\Conferencing";
    static constexpr const char* AudioKey = "Software\\Microsoft\\Conferencing\\Audio Control";
    static constexpr const char* VideoKey = "Software\\Microsoft\\Conferencing\\Video Control";
    static constexpr const char* LocalVideoKey = "Software\\Microsoft\\Conferencing\\Video Control\\Local";
    static constexpr const char* RemoteVideoKey = "Software\\Microsoft\\Conferencing\\Video Control\\Remote";
    static constexpr const char* DirectoryClientKey = "Software\\Microsoft\\User Location Service\\Client";

    // The wizard state that marks the application as set up.
    static constexpr std::int32_t WizardDone = 0x04040D39;
    // Written to an empty "Server Name": the application's public directory.
    static constexpr const char* DirectoryServer = "ils.microsoft.com";

    virtual ~NetMeetingData() = default;

    // Reads every value; a missing one leaves its field as it was.
    void Read();
    // Read, then IdentityComplete is set when first name, last name, e-mail and
    // location are all filled (never cleared), and AudioConfigured is computed.
    void Load();
    void ApplyEngineSettings();
    // Fills the identity values that are empty; filled ones are never changed.
    void FillIdentity(const ctl::String& firstName, const ctl::String& lastName, const ctl::String& email,
                      const ctl::String& location);
    // Writes the default of every audio number that is missing, with the best
    // wave devices.
    void FillAudioDefaults();
    // Forgets the chosen wave devices and chooses them again.
    void ResetWaveDevices();
    // True when the configured wave-in and wave-out devices are installed and usable.
    bool WaveDevicesPresent();

    // Each writes its value only when it exists in the registry; true when it was written.
    bool SetTypicalBandwidth(std::int32_t value);
    bool SetMicrophoneVolume(std::int32_t value);
    bool SetSpeakerVolume(std::int32_t value);
    bool SetRecordMute(bool mute);
    bool SetSpeakerMute(bool mute);
    bool SetImageQuality(std::int32_t value);

    bool IdentityComplete = false;
    bool AudioConfigured = false;
    std::int32_t DontUseULS = -1;
    std::int32_t AutoAccept = -1;
    std::int32_t PreferSecureOutgoingCalls = -1;
    std::int32_t RequireSecureIncomingCalls = -1;
    std::int32_t SecureAuthentication = -1;
    std::int32_t WizardUI = -1;
    std::int32_t AutoMix = -1;
    std::int32_t CalibratedVolume = -1;  // the microphone volume
    std::int32_t CodecChoice = -1;
    std::int32_t DirectSound = -1;
    std::int32_t FullDuplex = -1;
    std::int32_t LastCalibratedVolume = -1;
    std::int32_t RecordMute = -1;
    std::int32_t SoundCardCapabilities = -1;
    std::int32_t SpeakerVolume = -1;
    std::int32_t SpeakerMute = -1;
    std::int32_t TypicalBandwidth = -1;
    std::int32_t WaveInDeviceId = -1;
    ctl::String WaveInDeviceName;
    std::int32_t WaveOutDeviceId = -1;
    ctl::String WaveOutDeviceName;
    std::int32_t CaptureDeviceId = -1;
    ctl::String CaptureDeviceName;
    std::int32_t LocalFrameSize = -1;
    std::int32_t Mirror = -1;
    std::int32_t RemoteFrameSize = -1;
    std::int32_t ImageQuality = -1;
    ctl::String Comments;
    std::int32_t DontPublish = -1;
    ctl::String EmailName;
    ctl::String FirstName;
    ctl::String LastName;
    ctl::String Location;
    ctl::String ServerName;
    ctl::String ResolveName;
    ctl::String UserName;

private:
    bool SetExisting(const char* key, const char* name, std::int32_t value, std::int32_t& field);
};

}  // namespace corvex
