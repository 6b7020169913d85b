/*
 * Turns the sound system's device lists into fixed-size records and answers lookups over them.
 * Enumerate refills both lists and their counts, then adds volumes to the wave-out records. Best
 * and Find scan those lists and return pointers into them, so an earlier result must not be used
 * after another Enumerate.
 */
#include "corvex/mediasettings/MediaDevices.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "corvex/mediasettings/SoundSystem.h"

namespace corvex {

namespace {

std::uint32_t FillUsable(const std::vector<SoundSystem::Device>& devices, ctl::Vector<SoundDeviceData>& list)
{
    list.RemoveAll();
    for (std::size_t index = 0; index < devices.size(); ++index) {
        if (devices[index].formats == 0)
            continue;
        SoundDeviceData record;
        // The id is the index in the unfiltered list, not the position here: when the first of two
        // devices has no formats, the only record has deviceId 1.
        record.deviceId = static_cast<std::uint32_t>(index);
        std::size_t length = std::min(devices[index].name.size(), sizeof record.name - 1);
        // The zero-filled name supplies the terminator, so a 300-character name keeps its first
        // 255.
        std::memcpy(record.name, devices[index].name.data(), length);
        record.formats = devices[index].formats;
        list.Add(record);
    }
    return static_cast<std::uint32_t>(list.Size());
}

}  // namespace

bool MediaDevices::Enumerate()
{
    SoundSystem& system = SoundSystem::Current();
    waveInCount = FillUsable(system.WaveInDevices(), waveIn);
    waveOutCount = FillUsable(system.WaveOutDevices(), waveOut);
    for (std::uint32_t i = 0; i < waveOutCount; ++i) {
        std::uint32_t volume = 0;
        if (system.WaveOutVolume(waveOut[i].deviceId, volume))
            waveOut[i].volume = volume;
    }
    return true;
}

const SoundDeviceData* MediaDevices::Best(const ctl::Vector<SoundDeviceData>& list, std::uint32_t count)
{
    const SoundDeviceData* best = nullptr;
    for (std::uint32_t i = 0; i < count && i < list.Size(); ++i)
        if (!best || list[i].formats > best->formats)
            best = &list[i];
    return best;
}

const SoundDeviceData* MediaDevices::Find(const ctl::Vector<SoundDeviceData>& list, std::uint32_t count,
                                          std::uint32_t deviceId)
{
    for (std::uint32_t i = 0; i < count && i < list.Size(); ++i)
        if (list[i].deviceId == deviceId)
            return &list[i];
    return nullptr;
}

}  // namespace corvex
