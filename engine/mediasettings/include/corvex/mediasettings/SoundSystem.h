#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvex {

// The machine's wave devices as the device settings see them: per direction a
// list by device index, each with its product name and the mask of standard
// wave formats it supports (0 when it cannot be asked), and the volume of a
// wave-out device's mixer control. The default is the ALSA sound system; tests
// install one of their own.
class SoundSystem {
public:
    struct Device {
        std::string name;
        std::uint32_t formats = 0;
    };

    // The standard wave formats: rate (11.025, 22.05, 44.1, 48, 96 kHz) by
    // channels (mono M, stereo S) by sample size (8 or 16 bits).
    static constexpr std::uint32_t WAVE_FORMAT_1M08 = 0x00000001;
    static constexpr std::uint32_t WAVE_FORMAT_1S16 = 0x00000008;
    static constexpr std::uint32_t WAVE_FORMAT_4S16 = 0x00000800;
    static constexpr std::uint32_t WAVE_FORMAT_96S16 = 0x00080000;

    virtual ~SoundSystem() = default;

    virtual std::vector<Device> WaveInDevices() = 0;
    virtual std::vector<Device> WaveOutDevices() = 0;
    // The value of the wave-out device's volume control, 0 to 65535.
    virtual bool WaveOutVolume(std::uint32_t deviceId, std::uint32_t& volume) = 0;

    // The sound system in use: the installed one, else ALSA.
    static SoundSystem& Current();
    // Replaces the sound system (null restores ALSA); the caller keeps ownership.
    static void Install(SoundSystem* system);
};

// The kernel's PCM devices of one direction, card by card, each named as the
// device settings name it: "<card name>: <pcm name>". The ALSA sound system
// lists its wave devices from it, and the conferencing application finds the
// device a setting names in it.
struct AlsaPcm {
    int card = 0;
    int device = 0;
    std::string name;
};
std::vector<AlsaPcm> AlsaPcms(bool capture);

}  // namespace corvex
