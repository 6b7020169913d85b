/*
 * Lists the ALSA sound devices of one direction, probes which standard wave formats each one takes
 * and reads a playback device's volume from its card's mixer. Both device listings go through
 * List, which enumerates with ListPcms and then asks each device with ProbeFormats. The playback
 * listing is also kept in outputs_, so WaveOutVolume knows a device id only after WaveOutDevices
 * has run on the same object. Current returns the installed system if there is one, else an ALSA
 * object of the calling thread.
 */
#include "corvex/mediasettings/SoundSystem.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace corvex {

namespace {

// The wave devices of one direction; the device id is the index in the
// listing's order.
using Pcm = AlsaPcm;

// Without a device the name is the card's, as the control and mixer calls need it: card 1 gives
// "hw:1", its device 0 gives "hw:1,0".
std::string HardwareName(int card, int device = -1)
{
    char text[32];
    if (device < 0)
        std::snprintf(text, sizeof text, "hw:%d", card);
    else
        std::snprintf(text, sizeof text, "hw:%d,%d", card, device);
    return text;
}

std::vector<Pcm> ListPcms(snd_pcm_stream_t stream)
{
    std::vector<Pcm> pcms;
    // -1 asks snd_card_next for the first card, and the call sets -1 again after the last one.
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* control = nullptr;
        if (snd_ctl_open(&control, HardwareName(card).c_str(), 0) < 0)
            continue;
        snd_ctl_card_info_t* cardInfo = nullptr;
        snd_ctl_card_info_alloca(&cardInfo);
        std::string cardName =
            snd_ctl_card_info(control, cardInfo) >= 0 ? snd_ctl_card_info_get_name(cardInfo) : HardwareName(card);
        int device = -1;
        while (snd_ctl_pcm_next_device(control, &device) == 0 && device >= 0) {
            snd_pcm_info_t* info = nullptr;
            snd_pcm_info_alloca(&info);
            snd_pcm_info_set_device(info, static_cast<unsigned>(device));
            snd_pcm_info_set_subdevice(info, 0);
            snd_pcm_info_set_stream(info, stream);
            if (snd_ctl_pcm_info(control, info) < 0)
                continue;  // the device has no stream of this direction
            pcms.push_back({card, device, cardName + ": " + snd_pcm_info_get_name(info)});
        }
        snd_ctl_close(control);
    }
    return pcms;
}

// Tries every standard format on the device. A device that another program
// holds open cannot be asked; it is taken to play the 16-bit formats, which
// every sound card does, so that the settings keep pointing at it.
std::uint32_t ProbeFormats(const Pcm& pcm, snd_pcm_stream_t stream)
{
    constexpr std::uint32_t kBusyFormats = 0x000CCCCC;  // the 16-bit mono and stereo formats of every rate
    snd_pcm_t* handle = nullptr;
    // Non-blocking, so that a device in use answers -EBUSY at once instead of holding up the
    // listing.
    int opened = snd_pcm_open(&handle, HardwareName(pcm.card, pcm.device).c_str(), stream, SND_PCM_NONBLOCK);
    if (opened == -EBUSY)
        return kBusyFormats;
    if (opened < 0)
        return 0;

    std::uint32_t formats = 0;
    snd_pcm_hw_params_t* any = nullptr;
    snd_pcm_hw_params_t* trial = nullptr;
    if (snd_pcm_hw_params_malloc(&any) == 0 && snd_pcm_hw_params_malloc(&trial) == 0 &&
        snd_pcm_hw_params_any(handle, any) >= 0) {
        static constexpr unsigned kRates[] = {11025, 22050, 44100, 48000, 96000};
        for (unsigned rate = 0; rate < std::size(kRates); ++rate) {
            for (unsigned channels = 1; channels <= 2; ++channels) {
                for (bool wide : {false, true}) {
                    // Setting a format or channel count narrows the parameters, so each trial
                    // starts from a fresh copy; otherwise the 8-bit trial would rule out the
                    // 16-bit one.
                    snd_pcm_hw_params_copy(trial, any);
                    if (snd_pcm_hw_params_set_format(handle, trial, wide ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8) <
                            0 ||
                        snd_pcm_hw_params_set_channels(handle, trial, channels) < 0 ||
                        snd_pcm_hw_params_test_rate(handle, trial, kRates[rate], 0) < 0)
                        continue;
                    // Four bits a rate: 44100 Hz (index 2), stereo, 16-bit sets bit 8 + 1 + 2 =
                    // 11, which is 0x800.
                    formats |= 1u << (rate * 4 + (channels - 1) + (wide ? 2 : 0));
                }
            }
        }
    }
    snd_pcm_hw_params_free(trial);
    snd_pcm_hw_params_free(any);
    snd_pcm_close(handle);
    return formats;
}

class AlsaSoundSystem : public SoundSystem {
public:
    std::vector<Device> WaveInDevices() override { return List(SND_PCM_STREAM_CAPTURE, nullptr); }
    std::vector<Device> WaveOutDevices() override { return List(SND_PCM_STREAM_PLAYBACK, &outputs_); }

    bool WaveOutVolume(std::uint32_t deviceId, std::uint32_t& volume) override
    {
        if (deviceId >= outputs_.size())
            return false;
        snd_mixer_t* mixer = nullptr;
        if (snd_mixer_open(&mixer, 0) < 0)
            return false;
        bool read = false;
        if (snd_mixer_attach(mixer, HardwareName(outputs_[deviceId].card).c_str()) >= 0 &&
            snd_mixer_selem_register(mixer, nullptr, nullptr) >= 0 && snd_mixer_load(mixer) >= 0) {
            // The wave output's own control, else the card's master volume.
            for (const char* control : {"PCM", "Master"}) {
                snd_mixer_selem_id_t* id = nullptr;
                snd_mixer_selem_id_alloca(&id);
                snd_mixer_selem_id_set_name(id, control);
                snd_mixer_selem_id_set_index(id, 0);
                snd_mixer_elem_t* element = snd_mixer_find_selem(mixer, id);
                long low = 0, high = 0, value = 0;
                // A control that is absent or unreadable is passed over for the next. The check
                // for an empty range also keeps the scaling below from dividing by zero.
                if (!element || !snd_mixer_selem_has_playback_volume(element) ||
                    snd_mixer_selem_get_playback_volume_range(element, &low, &high) < 0 || high <= low ||
                    snd_mixer_selem_get_playback_volume(element, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0)
                    continue;
                // Scales the mixer's own range to 0..65535, multiplying first because the division
                // drops the fraction: 32 in a range of 0..64 gives 32767.
                volume = static_cast<std::uint32_t>((value - low) * 65535 / (high - low));
                read = true;
                break;
            }
        }
        snd_mixer_close(mixer);
        return read;
    }

private:
    // Devices without any format stay in the list, so an index in the result is also the index in
    // the kept listing.
    static std::vector<Device> List(snd_pcm_stream_t stream, std::vector<Pcm>* keep)
    {
        std::vector<Pcm> pcms = ListPcms(stream);
        std::vector<Device> devices;
        for (const Pcm& pcm : pcms)
            devices.push_back({pcm.name, ProbeFormats(pcm, stream)});
        if (keep)
            *keep = std::move(pcms);
        return devices;
    }

    // The wave-out devices of the last listing, for their mixers.
    std::vector<Pcm> outputs_;
};

std::atomic<SoundSystem*> installed{nullptr};

}  // namespace

SoundSystem& SoundSystem::Current()
{
    if (SoundSystem* system = installed.load())
        return *system;
    // One object a thread keeps outputs_ free of locking, but an id listed on one thread is
    // unknown to WaveOutVolume on another.
    thread_local AlsaSoundSystem alsa;
    return alsa;
}

// Keeps only the pointer: the caller's object must outlive its use, and null brings the ALSA
// system back.
void SoundSystem::Install(SoundSystem* system) { installed.store(system); }

std::vector<AlsaPcm> AlsaPcms(bool capture)
{
    return ListPcms(capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK);
}

}  // namespace corvex
