#pragma once

#include <cstdint>

#include "ctl/Vector.h"

namespace corvex {

// One wave device.
struct SoundDeviceData {
    std::uint32_t deviceId = 0;
    char name[256] = {};  // the product name, at most 255 characters
    // A wave-out device's mixer volume (0 when it cannot be read); 0 for wave-in.
    std::uint32_t volume = 0;
    std::uint32_t formats = 0;  // the mask of supported standard formats
};

// The machine's usable wave-in and wave-out devices, listed afresh by each
// Enumerate. A device is usable when it supports at least one standard format.
// With no sound card both lists are empty.
class MediaDevices {
public:
    virtual ~MediaDevices() = default;

    bool Enumerate();

    // The usable device with the largest formats mask (the first of equal ones).
    const SoundDeviceData* BestWaveIn() const { return Best(waveIn, waveInCount); }
    const SoundDeviceData* BestWaveOut() const { return Best(waveOut, waveOutCount); }
    const SoundDeviceData* FindWaveIn(std::uint32_t deviceId) const { return Find(waveIn, waveInCount, deviceId); }
    const SoundDeviceData* FindWaveOut(std::uint32_t deviceId) const { return Find(waveOut, waveOutCount, deviceId); }

    std::uint32_t waveInCount = 0;
    std::uint32_t waveOutCount = 0;
    ctl::Vector<SoundDeviceData> waveIn;
    ctl::Vector<SoundDeviceData> waveOut;

private:
    static const SoundDeviceData* Best(const ctl::Vector<SoundDeviceData>& list, std::uint32_t count);
    static const SoundDeviceData* Find(const ctl::Vector<SoundDeviceData>& list, std::uint32_t count,
                                       std::uint32_t deviceId);
};

}  // namespace corvex
