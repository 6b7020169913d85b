/*
 * Mirrors registry values in the object's fields and writes back the ones the engine needs. Two
 * tables tie each key and value name to a field, and Read walks them to fill the mirror. The
 * correcting operations decide from the fields, not from the registry, so a Read or Load has to
 * come first; otherwise the initial -1 and empty fields make them overwrite stored values. They
 * write through WriteNumber and WriteText and finish with a Read that brings the mirror up to
 * date. The single-value setters go through SetExisting instead, which never creates a value and
 * updates just its own field.
 */
#include "corvex/mediasettings/NetMeetingData.h"

#include "corvex/mediasettings/MediaDevices.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/Win32Registry.h"

namespace corvex {

namespace {

using D = NetMeetingData;

struct NumberValue {
    const char* key;
    const char* name;
    // A pointer to member lets a constant table name a field without an object; Read applies it to
    // the instance being filled.
    std::int32_t NetMeetingData::*field;
};

struct TextValue {
    const char* key;
    const char* name;
    ctl::String NetMeetingData::*field;
};

// A new number needs a field in the class and a row here, or Read never fills it. The writers
// below repeat these names as literals, so the spelling has to agree in both places. A name alone
// does not identify a value: "FrameSize" stands under both the local and the remote video key.
constexpr NumberValue kNumbers[] = {
    {D::ConferencingKey, "DontUseULS", &D::DontUseULS},
    {D::ConferencingKey, "AutoAccept", &D::AutoAccept},
    {D::ConferencingKey, "PreferSecureOutgoingCalls", &D::PreferSecureOutgoingCalls},
    {D::ConferencingKey, "RequireSecureIncomingCalls", &D::RequireSecureIncomingCalls},
    {D::ConferencingKey, "SecureAuthentication", &D::SecureAuthentication},
    {D::ConferencingKey, "WizardUI", &D::WizardUI},
    {D::AudioKey, "Auto Mix", &D::AutoMix},
    {D::AudioKey, "Calibrated Volume", &D::CalibratedVolume},
    {D::AudioKey, "Codec Choice", &D::CodecChoice},
    {D::AudioKey, "Direct Sound", &D::DirectSound},
    {D::AudioKey, "Full Duplex", &D::FullDuplex},
    {D::AudioKey, "Last Calibrated Volume", &D::LastCalibratedVolume},
    {D::AudioKey, "RecordMute", &D::RecordMute},
    {D::AudioKey, "Sound Card Capabilities", &D::SoundCardCapabilities},
    {D::AudioKey, "Speaker Volume", &D::SpeakerVolume},
    {D::AudioKey, "SpeakerMute", &D::SpeakerMute},
    {D::AudioKey, "Typical BandWidth", &D::TypicalBandwidth},
    {D::AudioKey, "WaveIn Device ID", &D::WaveInDeviceId},
    {D::AudioKey, "WaveOut Device ID", &D::WaveOutDeviceId},
    {D::VideoKey, "Capture Device ID", &D::CaptureDeviceId},
    {D::LocalVideoKey, "FrameSize", &D::LocalFrameSize},
    {D::LocalVideoKey, "Mirror", &D::Mirror},
    {D::RemoteVideoKey, "FrameSize", &D::RemoteFrameSize},
    {D::RemoteVideoKey, "ImageQuality", &D::ImageQuality},
    {D::DirectoryClientKey, "Don't Publish", &D::DontPublish},
};

// The text counterpart of kNumbers. The wave device names here belong with the device ids there,
// and ResetWaveDevices drops both together.
constexpr TextValue kTexts[] = {
    {D::AudioKey, "WaveIn Device Name", &D::WaveInDeviceName},
    {D::AudioKey, "WaveOut Device Name", &D::WaveOutDeviceName},
    {D::VideoKey, "Capture Device Name", &D::CaptureDeviceName},
    {D::DirectoryClientKey, "Comments", &D::Comments},
    {D::DirectoryClientKey, "Email Name", &D::EmailName},
    {D::DirectoryClientKey, "First Name", &D::FirstName},
    {D::DirectoryClientKey, "Last Name", &D::LastName},
    {D::DirectoryClientKey, "Location", &D::Location},
    {D::DirectoryClientKey, "Server Name", &D::ServerName},
    {D::DirectoryClientKey, "Resolve Name", &D::ResolveName},
    {D::DirectoryClientKey, "User Name", &D::UserName},
};

// The layout has to match what Read decodes: at least four bytes, the lowest first.
ctl::MemoryBuffer NumberBytes(std::int32_t value)
{
    ctl::MemoryBuffer bytes;
    bytes << value;
    return bytes;
}

// Sets the value where it exists, else creates it (and its key).
void WriteNumber(const char* key, const char* name, std::int32_t value)
{
    ctl::Win32Registry registry(platform::registry::Root::CurrentUser);
    ctl::MemoryBuffer bytes = NumberBytes(value);
    if (registry.ValueExists(key, name))
        registry.SetValue(key, name, bytes);
    else
        registry.CreateValue(key, name, bytes);
}

// Creates or sets like WriteNumber. Nothing is reported to the caller, which learns what was
// stored from its closing Read.
void WriteText(const char* key, const char* name, const ctl::String& value)
{
    ctl::Win32Registry registry(platform::registry::Root::CurrentUser);
    if (registry.ValueExists(key, name))
        registry.SetValue(key, name, value);
    else
        registry.CreateValue(key, name, value);
}

}  // namespace

void NetMeetingData::Read()
{
    ctl::Win32Registry registry(platform::registry::Root::CurrentUser);
    for (const NumberValue& value : kNumbers) {
        ctl::MemoryBuffer bytes;
        // A skipped value keeps its previous field, so a value deleted from the registry still
        // shows its old content after a Read.
        if (!registry.GetValue(value.key, value.name, bytes) || bytes.size < 4)
            continue;
        // The lowest byte comes first: 39 0D 04 04 gives 0x04040D39, which is WizardDone. Each
        // byte is widened to unsigned before its shift, so a high top byte does not shift into the
        // sign bit of an int. Bytes after the fourth are ignored.
        this->*value.field = static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes.data[0]) |
                                                       static_cast<std::uint32_t>(bytes.data[1]) << 8 |
                                                       static_cast<std::uint32_t>(bytes.data[2]) << 16 |
                                                       static_cast<std::uint32_t>(bytes.data[3]) << 24);
    }
    for (const TextValue& value : kTexts) {
        ctl::String text;
        if (registry.GetValue(value.key, value.name, text))
            this->*value.field = text;
    }
}

void NetMeetingData::Load()
{
    Read();
    if (!FirstName.empty() && !LastName.empty() && !EmailName.empty() && !Location.empty())
        IdentityComplete = true;
    // Computed here and nowhere else: after FillAudioDefaults or ResetWaveDevices the flag keeps
    // its old value until the next Load.
    AudioConfigured = SoundCardCapabilities != -1 && WaveInDeviceId != -1 && WaveOutDeviceId != -1 &&
                      !WaveInDeviceName.empty() && !WaveOutDeviceName.empty();
}

// Each value is written just when the mirror differs from the wanted one. A missing number is -1,
// which differs from both 0 and 1, so it gets created as well.
void NetMeetingData::ApplyEngineSettings()
{
    // No directory, no publishing, no security demands and no automatic mixing:
    // the engine calls the application directly and relays its media.
    if (DontUseULS != 1)
        WriteNumber(ConferencingKey, "DontUseULS", 1);
    if (PreferSecureOutgoingCalls != 0)
        WriteNumber(ConferencingKey, "PreferSecureOutgoingCalls", 0);
    if (RequireSecureIncomingCalls != 0)
        WriteNumber(ConferencingKey, "RequireSecureIncomingCalls", 0);
    if (SecureAuthentication != 0)
        WriteNumber(ConferencingKey, "SecureAuthentication", 0);
    if (AutoMix != 0)
        WriteNumber(AudioKey, "Auto Mix", 0);
    if (DontPublish != 1)
        WriteNumber(DirectoryClientKey, "Don't Publish", 1);
    if (ServerName.empty())
        WriteText(DirectoryClientKey, "Server Name", DirectoryServer);
    // With both names empty this stores a single space. FillIdentity trims before its test, so it
    // still takes such a name as unfilled.
    if (UserName.empty())
        WriteText(DirectoryClientKey, "User Name", FirstName + " " + LastName);
    // The set-up wizard counts as done, so it never interrupts a call.
    if (WizardUI != WizardDone)
        WriteNumber(ConferencingKey, "WizardUI", WizardDone);
    Read();
}

void NetMeetingData::FillIdentity(const ctl::String& firstName, const ctl::String& lastName,
                                  const ctl::String& email, const ctl::String& location)
{
    const struct {
        ctl::String NetMeetingData::*field;
        const char* name;
        // These refer to the caller's strings without copying them, which is fine because the
        // array lives no longer than the call.
        const ctl::String& given;
    } identity[] = {
        {&NetMeetingData::FirstName, "First Name", firstName},
        {&NetMeetingData::LastName, "Last Name", lastName},
        {&NetMeetingData::EmailName, "Email Name", email},
        {&NetMeetingData::Location, "Location", location},
    };
    // The test trims first, so a value made up of blanks counts as empty and is replaced.
    for (const auto& value : identity)
        if ((this->*value.field).Trim().empty())
            WriteText(DirectoryClientKey, value.name, value.given);
    if (UserName.Trim().empty())
        WriteText(DirectoryClientKey, "User Name", firstName + " " + lastName);
    Read();
}

void NetMeetingData::FillAudioDefaults()
{
    // The input and output pointers below point into this object's lists, so it has to stay alive
    // until the last write.
    MediaDevices devices;
    devices.Enumerate();
    const SoundDeviceData* input = devices.BestWaveIn();
    const SoundDeviceData* output = devices.BestWaveOut();

    const struct {
        std::int32_t NetMeetingData::*field;
        const char* name;
        std::int32_t value;
    } defaults[] = {
        {&NetMeetingData::AutoMix, "Auto Mix", 0},
        {&NetMeetingData::CalibratedVolume, "Calibrated Volume", 0x8000},
        {&NetMeetingData::CodecChoice, "Codec Choice", 1},
        {&NetMeetingData::FullDuplex, "Full Duplex", 1},
        {&NetMeetingData::LastCalibratedVolume, "Last Calibrated Volume", 0x8000},
        {&NetMeetingData::RecordMute, "RecordMute", 0},
        {&NetMeetingData::SoundCardCapabilities, "Sound Card Capabilities", 23},
        {&NetMeetingData::SpeakerVolume, "Speaker Volume", 0x8000},
        {&NetMeetingData::SpeakerMute, "SpeakerMute", 0},
        {&NetMeetingData::TypicalBandwidth, "Typical BandWidth", 3},
    };
    // A -1 field stands for a missing value, so a stored 0, such as a muted-off "SpeakerMute", is
    // kept.
    for (const auto& value : defaults)
        if (this->*value.field == -1)
            WriteNumber(AudioKey, value.name, value.value);

    // Id and name are tested separately, so a stored one stays even when the other is filled in.
    // Without a usable device the pair becomes 0 and "Unknown", which makes AudioConfigured true
    // at the next Load, while WaveDevicesPresent still answers false.
    if (WaveInDeviceId == -1)
        WriteNumber(AudioKey, "WaveIn Device ID", input ? static_cast<std::int32_t>(input->deviceId) : 0);
    if (WaveInDeviceName.empty())
        WriteText(AudioKey, "WaveIn Device Name", input ? input->name : "Unknown");
    if (WaveOutDeviceId == -1)
        WriteNumber(AudioKey, "WaveOut Device ID", output ? static_cast<std::int32_t>(output->deviceId) : 0);
    if (WaveOutDeviceName.empty())
        WriteText(AudioKey, "WaveOut Device Name", output ? output->name : "Unknown");
    Read();
}

void NetMeetingData::ResetWaveDevices()
{
    ctl::Win32Registry registry(platform::registry::Root::CurrentUser);
    for (const char* name : {"WaveIn Device ID", "WaveIn Device Name", "WaveOut Device ID", "WaveOut Device Name"})
        registry.DeleteValue(AudioKey, name);
    // The fields have to be cleared by hand, since Read leaves the field of a missing value alone.
    // With the old ids and names still in place, FillAudioDefaults would take them as present and
    // write no devices.
    WaveInDeviceId = -1;
    WaveOutDeviceId = -1;
    WaveInDeviceName.clear();
    WaveOutDeviceName.clear();
    FillAudioDefaults();
}

// Lists the devices afresh but takes the ids from the mirror. Names are not compared. A missing id
// of -1 becomes 4294967295, which matches no device index, so the answer is false.
bool NetMeetingData::WaveDevicesPresent()
{
    MediaDevices devices;
    devices.Enumerate();
    return devices.FindWaveIn(static_cast<std::uint32_t>(WaveInDeviceId)) &&
           devices.FindWaveOut(static_cast<std::uint32_t>(WaveOutDeviceId));
}

bool NetMeetingData::SetExisting(const char* key, const char* name, std::int32_t value, std::int32_t& field)
{
    ctl::Win32Registry registry(platform::registry::Root::CurrentUser);
    // The existence test comes first so that a setter never adds a value the application has not
    // stored itself.
    if (!registry.ValueExists(key, name) || !registry.SetValue(key, name, NumberBytes(value)))
        return false;
    // Reached just after a successful write, so on failure the mirror keeps its earlier value. No
    // Read follows; the other fields stay as they were.
    field = value;
    return true;
}

bool NetMeetingData::SetTypicalBandwidth(std::int32_t value)
{
    return SetExisting(AudioKey, "Typical BandWidth", value, TypicalBandwidth);
}

bool NetMeetingData::SetMicrophoneVolume(std::int32_t value)
{
    return SetExisting(AudioKey, "Calibrated Volume", value, CalibratedVolume);
}

bool NetMeetingData::SetSpeakerVolume(std::int32_t value)
{
    return SetExisting(AudioKey, "Speaker Volume", value, SpeakerVolume);
}

bool NetMeetingData::SetRecordMute(bool mute) { return SetExisting(AudioKey, "RecordMute", mute ? 1 : 0, RecordMute); }

bool NetMeetingData::SetSpeakerMute(bool mute)
{
    return SetExisting(AudioKey, "SpeakerMute", mute ? 1 : 0, SpeakerMute);
}

bool NetMeetingData::SetImageQuality(std::int32_t value)
{
    return SetExisting(RemoteVideoKey, "ImageQuality", value, ImageQuality);
}

}  // namespace corvex
