/*
 * Tests the conferencing settings in the user's registry and the list of usable wave devices. The
 * fixture clears the settings keys, installs a fake sound system with known devices and removes it
 * after each case. SignIn runs the settings object through the whole sequence, while Number and
 * Text read the registry past that object, so that a case can compare what was stored with the
 * fields that mirror it. The last test leaves the fixture out and lists the machine's real
 * devices.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corvex/mediasettings/MediaDevices.h"
#include "corvex/mediasettings/NetMeetingData.h"
#include "corvex/mediasettings/SoundSystem.h"
#include "ctl/Win32Registry.h"
#include "platform/registry/Store.h"

namespace corvex {

namespace {

// The lists are public so that a case can add, rename or remove devices between two steps.
class FakeSoundSystem : public SoundSystem {
public:
    std::vector<Device> WaveInDevices() override { return inputs; }
    std::vector<Device> WaveOutDevices() override { return outputs; }
    bool WaveOutVolume(std::uint32_t deviceId, std::uint32_t& volume) override
    {
        // Volumes are kept apart from the outputs: an id beyond this list fails even if such an
        // output is listed.
        if (deviceId >= volumes.size())
            return false;
        volume = volumes[deviceId];
        return true;
    }

    std::vector<Device> inputs;
    std::vector<Device> outputs;
    std::vector<std::uint32_t> volumes;
};

using platform::registry::Root;
using platform::registry::Value;

class NetMeetingDataTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The user's registry is the process's: each case starts without the
        // settings an earlier case wrote, as in a fresh process.
        auto& store = platform::registry::Store::Default();
        for (const char* key : {NetMeetingData::ConferencingKey, "Software\\Microsoft\\User Location Service"})
            store.DeleteKey(Root::CurrentUser, key);
        // Index 0 cannot record (no format); 1 and 2 tie: the lower index wins.
        sound.inputs = {{"Dead Input", 0}, {"Line In", 0x0F}, {"Mic Array", 0x0F}};
        // The headset takes more formats than the speakers, so the cases expect index 1 as the
        // best output.
        sound.outputs = {{"Speakers", 0x0F}, {"Headset", 0xFFF}};
        sound.volumes = {1000, 2000};
        SoundSystem::Install(&sound);
    }
    // The fake is a member of the fixture and only its address was installed, so it must be taken
    // out before the fixture goes.
    void TearDown() override { SoundSystem::Install(nullptr); }

    std::optional<Value> Get(const char* key, const char* name)
    {
        return platform::registry::Store::Default().GetValue(Root::CurrentUser, key, name);
    }
    // Puts the value together from its lowest byte up: 39 0D 04 04 reads as 0x04040D39. The result
    // for a wrong type or size is -100, which differs from the -1 that the settings fields hold
    // for a missing value.
    std::int32_t Number(const char* key, const char* name)
    {
        std::optional<Value> value = Get(key, name);
        if (!value || value->type != platform::registry::REG_BINARY || value->data.size() != 4)
            return -100;  // not a 4-byte binary value
        return static_cast<std::int32_t>(value->data[0] | value->data[1] << 8 | value->data[2] << 16 |
                                         static_cast<std::uint32_t>(value->data[3]) << 24);
    }
    std::string Text(const char* key, const char* name)
    {
        ctl::String text;
        if (!ctl::Win32Registry(Root::CurrentUser).GetValue(key, name, text))
            return "(missing)";
        return text;
    }

    // The root object's sequence after a sign-in with the conferencing application.
    void SignIn(NetMeetingData& settings)
    {
        // Load comes first because the conditions below depend on what it found; each fill or
        // reset then runs only where something is lacking.
        settings.Load();
        settings.ApplyEngineSettings();
        if (!settings.IdentityComplete)
            settings.FillIdentity("Ann", "Lee", "ann@example.com", "Oslo");
        if (!settings.AudioConfigured)
            settings.FillAudioDefaults();
        if (!settings.WaveDevicesPresent())
            settings.ResetWaveDevices();
    }

    FakeSoundSystem sound;
};

TEST_F(NetMeetingDataTest, SignInSequenceOnAUserWithoutSettings)
{
    NetMeetingData settings;
    SignIn(settings);
    using D = NetMeetingData;
    EXPECT_EQ(Number(D::ConferencingKey, "DontUseULS"), 1);
    for (const char* name : {"PreferSecureOutgoingCalls", "RequireSecureIncomingCalls", "SecureAuthentication"})
        EXPECT_EQ(Number(D::ConferencingKey, name), 0) << name;
    EXPECT_EQ(Number(D::ConferencingKey, "WizardUI"), 0x04040D39);
    EXPECT_EQ(Number(D::DirectoryClientKey, "Don't Publish"), 1);
    EXPECT_EQ(Text(D::DirectoryClientKey, "Server Name"), D::DirectoryServer);

    const struct {
        const char* name;
        std::int32_t value;
    } audio[] = {{"Auto Mix", 0},      {"Calibrated Volume", 0x8000}, {"Codec Choice", 1},
                 {"Full Duplex", 1},   {"Last Calibrated Volume", 0x8000}, {"RecordMute", 0},
                 {"Sound Card Capabilities", 23}, {"Speaker Volume", 0x8000}, {"SpeakerMute", 0},
                 {"Typical BandWidth", 3}, {"WaveIn Device ID", 1},   {"WaveOut Device ID", 1}};
    for (const auto& value : audio)
        EXPECT_EQ(Number(D::AudioKey, value.name), value.value) << value.name;
    // Asks for the value itself, since the sign-in must leave it absent and not write a default.
    EXPECT_FALSE(Get(D::AudioKey, "Direct Sound"));
    EXPECT_EQ(Text(D::AudioKey, "WaveIn Device Name"), "Line In");
    EXPECT_EQ(Text(D::AudioKey, "WaveOut Device Name"), "Headset");

    // The identity was filled, and the user name from the given names; the
    // mirror follows the registry.
    EXPECT_EQ(Text(D::DirectoryClientKey, "First Name"), "Ann");
    EXPECT_EQ(Text(D::DirectoryClientKey, "Location"), "Oslo");
    EXPECT_EQ(settings.EmailName, "ann@example.com");
    EXPECT_EQ(settings.WaveOutDeviceId, 1);
    EXPECT_EQ(settings.TypicalBandwidth, 3);

    // The setter succeeds here because the sign-in has already created the value; it must change
    // both the registry and the field.
    EXPECT_TRUE(settings.SetTypicalBandwidth(4));
    EXPECT_EQ(Number(D::AudioKey, "Typical BandWidth"), 4);
    EXPECT_EQ(settings.TypicalBandwidth, 4);
}

TEST_F(NetMeetingDataTest, ValuesTheUserFilledAreKept)
{
    ctl::Win32Registry registry(Root::CurrentUser);
    using D = NetMeetingData;
    ASSERT_TRUE(registry.CreateValue(D::DirectoryClientKey, "First Name", ctl::String("Bea")));
    // Blanks alone count as empty, so this name is replaced while "Bea" is kept. The new name
    // comes from the names passed in, not the stored ones, hence "Ann Lee" and not "Bea Lee".
    ASSERT_TRUE(registry.CreateValue(D::DirectoryClientKey, "User Name", ctl::String("   ")));
    ctl::MemoryBuffer volume;
    volume << std::int32_t{1234};
    ASSERT_TRUE(registry.CreateValue(D::AudioKey, "Speaker Volume", volume));

    NetMeetingData settings;
    settings.Load();
    EXPECT_FALSE(settings.IdentityComplete);
    settings.FillIdentity("Ann", "Lee", "ann@example.com", "Oslo");
    settings.FillAudioDefaults();
    EXPECT_EQ(Text(D::DirectoryClientKey, "First Name"), "Bea");
    EXPECT_EQ(Text(D::DirectoryClientKey, "Last Name"), "Lee");
    // An empty user name becomes the given first and last name joined by one blank.
    EXPECT_EQ(Text(D::DirectoryClientKey, "User Name"), "Ann Lee");
    EXPECT_EQ(Number(D::AudioKey, "Speaker Volume"), 1234);
    // The completeness flag is checked after another Load, which sees the identity that
    // FillIdentity stored.
    settings.Load();
    EXPECT_TRUE(settings.IdentityComplete);
}

TEST_F(NetMeetingDataTest, NumberOfAnotherTypeCountsAsMissingAndIsRewrittenAsFourBytes)
{
    using D = NetMeetingData;
    ctl::Win32Registry registry(Root::CurrentUser);
    ASSERT_TRUE(registry.CreateValue(D::ConferencingKey, "DontUseULS", std::uint32_t{1}));  // REG_DWORD
    // Two bytes are too short for a number, so this value reads as missing, whereas the eight
    // bytes below are long enough and give their first four.
    ctl::MemoryBuffer shortValue;
    shortValue << std::uint16_t{0};
    ASSERT_TRUE(registry.CreateValue(D::AudioKey, "Auto Mix", shortValue));
    ctl::MemoryBuffer longValue;
    longValue << std::int32_t{7} << std::int32_t{99};
    ASSERT_TRUE(registry.CreateValue(D::AudioKey, "Codec Choice", longValue));

    NetMeetingData settings;
    settings.Read();
    EXPECT_EQ(settings.DontUseULS, -1);
    EXPECT_EQ(settings.AutoMix, -1);
    EXPECT_EQ(settings.CodecChoice, 7);  // the first four bytes count
    settings.ApplyEngineSettings();
    // Number accepts nothing but four binary bytes, so these checks prove that the type and size
    // were rewritten along with the value.
    EXPECT_EQ(Number(D::ConferencingKey, "DontUseULS"), 1);
    EXPECT_EQ(Number(D::AudioKey, "Auto Mix"), 0);
    EXPECT_EQ(settings.DontUseULS, 1);
}

TEST_F(NetMeetingDataTest, DeviceNoLongerInstalledIsChosenAgain)
{
    NetMeetingData settings;
    SignIn(settings);
    ASSERT_EQ(settings.WaveOutDeviceId, 1);
    // The stored id 1 now lies past the end of the list, which leaves only the speakers at index
    // 0.
    sound.outputs.pop_back();  // the headset is gone
    settings.Load();
    EXPECT_FALSE(settings.WaveDevicesPresent());
    settings.ResetWaveDevices();
    EXPECT_EQ(Number(NetMeetingData::AudioKey, "WaveOut Device ID"), 0);
    EXPECT_EQ(Text(NetMeetingData::AudioKey, "WaveOut Device Name"), "Speakers");
    EXPECT_TRUE(settings.WaveDevicesPresent());

    // No sound card at all: the ids default to 0 and the names to "Unknown".
    sound.inputs.clear();
    sound.outputs.clear();
    settings.Load();
    // Even the id 0 just stored names no device once the lists are empty.
    EXPECT_FALSE(settings.WaveDevicesPresent());
    settings.ResetWaveDevices();
    EXPECT_EQ(Number(NetMeetingData::AudioKey, "WaveIn Device ID"), 0);
    EXPECT_EQ(Text(NetMeetingData::AudioKey, "WaveIn Device Name"), "Unknown");
    EXPECT_EQ(Text(NetMeetingData::AudioKey, "WaveOut Device Name"), "Unknown");
}

TEST_F(NetMeetingDataTest, SingleValueSettersWriteOnlyValuesThatExist)
{
    NetMeetingData settings;
    EXPECT_FALSE(settings.SetSpeakerVolume(100));
    EXPECT_FALSE(settings.SetImageQuality(5));
    EXPECT_EQ(settings.SpeakerVolume, -1);
    // A setter that fails must not leave an empty key behind.
    EXPECT_FALSE(platform::registry::Store::Default().KeyExists(Root::CurrentUser, NetMeetingData::RemoteVideoKey));

    // Creates the audio values, after which the same kind of setter call succeeds.
    settings.FillAudioDefaults();
    EXPECT_TRUE(settings.SetSpeakerVolume(100));
    EXPECT_TRUE(settings.SetMicrophoneVolume(200));
    EXPECT_TRUE(settings.SetRecordMute(true));
    EXPECT_TRUE(settings.SetSpeakerMute(true));
    // A second object has only the registry to read from, so it shows that the setters stored the
    // values and did not just change their own object's fields.
    NetMeetingData fresh;
    fresh.Read();
    EXPECT_EQ(fresh.SpeakerVolume, 100);
    // The microphone volume is stored as the calibrated volume.
    EXPECT_EQ(fresh.CalibratedVolume, 200);
    EXPECT_EQ(fresh.RecordMute, 1);
    EXPECT_EQ(fresh.SpeakerMute, 1);
}

TEST_F(NetMeetingDataTest, MediaDevicesListOnlyUsableDevicesWithTheirIndexAndVolume)
{
    // Longer than the name field holds: of 300 characters, 255 must remain before the terminating
    // zero.
    sound.inputs[1].name = std::string(300, 'n');
    MediaDevices devices;
    ASSERT_TRUE(devices.Enumerate());
    ASSERT_EQ(devices.waveInCount, 2u);
    // The input without formats is dropped, yet the others keep their index in the full listing,
    // so the first entry has id 1.
    EXPECT_EQ(devices.waveIn[0].deviceId, 1u);
    EXPECT_EQ(std::strlen(devices.waveIn[0].name), 255u);
    EXPECT_EQ(devices.waveIn[0].volume, 0u);
    EXPECT_EQ(devices.BestWaveIn()->deviceId, 1u);
    // The search goes by device id, not by position: 0 belongs to the dropped input, and 2 finds
    // the second entry.
    EXPECT_EQ(devices.FindWaveIn(0), nullptr);
    EXPECT_EQ(devices.FindWaveIn(2)->formats, 0x0Fu);
    ASSERT_EQ(devices.waveOutCount, 2u);
    EXPECT_EQ(devices.FindWaveOut(1)->volume, 2000u);
    EXPECT_EQ(devices.BestWaveOut()->deviceId, 1u);
}

TEST(MediaDevicesOnThisMachine, ListingSucceedsEvenWithoutASoundCard)
{
    // With no fake installed the result depends on the machine, so only relations that hold for
    // any number of devices are checked.
    MediaDevices devices;
    ASSERT_TRUE(devices.Enumerate());
    EXPECT_EQ(devices.waveInCount, devices.waveIn.Size());
    EXPECT_EQ(devices.waveOutCount, devices.waveOut.Size());
    if (devices.waveOutCount == 0) {
        EXPECT_EQ(devices.BestWaveOut(), nullptr);
    }
}

}  // namespace

}  // namespace corvex
