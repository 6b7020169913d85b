/*
 * Keeps the conferencing settings in the engine's mixer object and applies them to the media
 * channels of the conferencing application on this computer. InitConferencingDevice starts that
 * application; its signals then bring in calls, one conference and that conference's audio and
 * video channels, each held in a member until it is replaced, ends or the client lets go of it. A
 * setter writes to the mixer and passes the value to the matching live channel, while a channel
 * that arrives or becomes active later reads its settings back from the mixer. Release cuts an
 * object's signals before dropping it.
 */
#include "orvane/conference/clsConferencingClient.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkInterface>

#include <algorithm>

#include "orvane/shell/MainModule.h"
#include "platform/conferencing/ObjectFactory.h"

Q_LOGGING_CATEGORY(lcConferencing, "zarno.client.conferencing")

namespace {

constexpr char kMicrophoneVolume[] = "MicrophoneVolume";
constexpr char kSpeakerVolume[] = "SpeakerVolume";
constexpr char kMuteMicrophone[] = "MuteMicrophone";
constexpr char kMuteSpeaker[] = "MuteSpeaker";
constexpr char kReceivingVideoQuality[] = "ReceivingVideoQuality";

// The mixer answers -1 for a value the conferencing application lacks, and a
// channel must only ever see values of its range.
int Volume(int value)
{
    return std::clamp(value, 0, clsConferencingClient::kMaxVolume);
}

int Quality(int value)
{
    return std::clamp(value, 0, clsConferencingClient::kMaxQuality);
}

// Tells a real quality from a missing one. Quality would turn -1 into 0 and so apply a setting
// nobody chose; ApplyReceivingQuality uses this test to leave the channel alone instead.
bool IsQuality(int value)
{
    return value >= 0 && value <= clsConferencingClient::kMaxQuality;
}

// The Video toolbar button is pressed while the user wants to send video.
bool SendVideo()
{
    return MainModule::CommandState[MainModule::cmdVideo].Checked;
}

bool IsLocalAddress(const QString& text)
{
    // Only a numeric address parses; a host name or an empty text gives a null address and counts
    // as not local.
    const QHostAddress address(text);
    if (address.isNull()) {
        return false;
    }
    if (address.isLoopback()) {
        return true;
    }
    // Read at each call, so an address gained since the last one is known. By default isEqual also
    // matches an IPv4 address with its IPv6-mapped form.
    const auto own = QNetworkInterface::allAddresses();
    return std::any_of(own.begin(), own.end(), [&](const QHostAddress& mine) { return mine.isEqual(address); });
}

}  // namespace

clsConferencingClient::clsConferencingClient(engine::EngineConnection& engine, QObject* parent)
    : QObject(parent),
      m_MediaMixer(engine.CreateInstance<corvexapi::IMediaMixer>(QStringLiteral("CorvexAPI.MediaMixer")))
{
    if (!m_MediaMixer) {
        qCWarning(lcConferencing) << "the engine made no mixer object: volumes and mutes stay as they are";
        return;
    }
    // Full scale is kept one step below, as the conferencing application's own
    // calibration leaves it.
    for (const char* name : {kMicrophoneVolume, kSpeakerVolume}) {
        if (m_MediaMixer.Property<int>(name) == kMaxVolume) {
            m_MediaMixer.PostProperty(name, kMaxVolume - 1);
        }
    }
}

clsConferencingClient::~clsConferencingClient()
{
    // Channels and the call are let go before the manager that produced them;
    // UninitConferencingDevice does not touch the conference, so it is released separately.
    UninitConferencingDevice();
    ReleaseConference();
}

int clsConferencingClient::MicrophoneVolume() const
{
    return m_MediaMixer.Property<int>(kMicrophoneVolume);
}

void clsConferencingClient::SetMicrophoneVolume(int vVolume)
{
    // The mixer gets the value as given; just the live channel's copy is brought into range.
    m_MediaMixer.PostProperty(kMicrophoneVolume, vVolume);
    if (m_MyAudio) {
        m_MyAudio->SetVolume(Volume(vVolume));
    }
}

int clsConferencingClient::SpeakerVolume() const
{
    return m_MediaMixer.Property<int>(kSpeakerVolume);
}

void clsConferencingClient::SetSpeakerVolume(int vVolume)
{
    m_MediaMixer.PostProperty(kSpeakerVolume, vVolume);
    if (m_ZarnoAudio) {
        m_ZarnoAudio->SetVolume(Volume(vVolume));
    }
}

bool clsConferencingClient::MicrophoneActive() const
{
    return !m_MediaMixer.Property<bool>(kMuteMicrophone);
}

void clsConferencingClient::SetMicrophoneActive(bool vActive)
{
    // The mixer stores the mute, the opposite of active. An idle channel is skipped and takes the
    // setting from ApplyAudioSettings when an update finds it no longer idle.
    m_MediaMixer.PostProperty(kMuteMicrophone, !vActive);
    if (m_MyAudio && m_MyAudio->State() != conferencing::asIdle) {
        m_MyAudio->SetPaused(!vActive);
    }
}

bool clsConferencingClient::SpeakerActive() const
{
    return !m_MediaMixer.Property<bool>(kMuteSpeaker);
}

void clsConferencingClient::SetSpeakerActive(bool vActive)
{
    m_MediaMixer.PostProperty(kMuteSpeaker, !vActive);
    if (m_ZarnoAudio && m_ZarnoAudio->State() != conferencing::asIdle) {
        m_ZarnoAudio->SetPaused(!vActive);
    }
}

int clsConferencingClient::ReceivingVideoQuality() const
{
    return m_MediaMixer.Property<int>(kReceivingVideoQuality);
}

void clsConferencingClient::SetReceivingVideoQuality(int vQuality)
{
    m_MediaMixer.PostProperty(kReceivingVideoQuality, vQuality);
    // An inactive channel gets the quality later, through OnVideoChannelUpdated.
    if (m_ZarnoVideo && m_ZarnoVideo->Active()) {
        m_ZarnoVideo->SetImageQuality(Quality(vQuality));
    }
}

bool clsConferencingClient::RemoteVideoEnabled() const
{
    return m_ZarnoVideo && m_ZarnoVideo->Active();
}

bool clsConferencingClient::RemoteVideoPaused() const
{
    return RemoteVideoEnabled() && m_ZarnoVideo->Paused();
}

void clsConferencingClient::SetRemoteVideoPaused(bool vPaused)
{
    if (RemoteVideoEnabled() && m_ZarnoVideo->Paused() != vPaused) {
        m_ZarnoVideo->SetPaused(vPaused);
    }
}

bool clsConferencingClient::InitConferencingDevice()
{
    // A second call makes no new manager and answers whether the present one is ready.
    if (m_ConferenceManager) {
        return m_ConferenceManager->IsReady();
    }
    m_ConferenceManager = conferencing::CreateConferenceManager(QLatin1String(conferencing::ConferenceManagerProgId));
    if (!m_ConferenceManager) {
        qCWarning(lcConferencing) << "no conferencing application on this computer: conferences go without local media";
        return false;
    }
    using conferencing::ConferenceManager;
    // Connected before Initialize, so a conference or call announced while the application starts
    // is not missed.
    connect(m_ConferenceManager.get(), &ConferenceManager::ConferenceCreated, this,
            &clsConferencingClient::OnConferenceCreated);
    connect(m_ConferenceManager.get(), &ConferenceManager::CallCreated, this, &clsConferencingClient::OnCallCreated);
    m_ConferenceManager->SetInitializeTimeout(m_InitializeTimeout);
    if (!m_ConferenceManager->Initialize(false)) {
        qCWarning(lcConferencing) << "the conferencing application did not start within" << m_InitializeTimeout
                                  << "ms: conferences go without local media";
        // Dropping the manager lets the next InitConferencingDevice call try again from the
        // beginning.
        m_ConferenceManager.reset();
        return false;
    }
    return true;
}

void clsConferencingClient::UninitConferencingDevice()
{
    ReleaseCall();
    Release(m_MyAudio);
    Release(m_ZarnoAudio);
    Release(m_MyVideo);
    Release(m_ZarnoVideo);
    m_ConferenceManager.reset();
}

void clsConferencingClient::OnConferenceCreated(const std::shared_ptr<conferencing::Conference>& conference)
{
    // One conference at a time: a second one is ignored while the first is still held.
    if (m_Conference) {
        return;
    }
    m_Conference = conference;
    using conferencing::Conference;
    Conference* source = conference.get();
    connect(source, &Conference::StateChanged, this, &clsConferencingClient::OnConferenceStateChanged);
    connect(source, &Conference::AudioChannelAdded, this, &clsConferencingClient::OnAudioChannelAdded);
    connect(source, &Conference::AudioChannelUpdated, this, &clsConferencingClient::OnAudioChannelUpdated);
    connect(source, &Conference::AudioChannelRemoved, this, &clsConferencingClient::OnAudioChannelRemoved);
    connect(source, &Conference::VideoChannelAdded, this, &clsConferencingClient::OnVideoChannelAdded);
    connect(source, &Conference::VideoChannelUpdated, this, &clsConferencingClient::OnVideoChannelUpdated);
}

void clsConferencingClient::OnCallCreated(const std::shared_ptr<conferencing::Call>& call)
{
    // The former call is disconnected first, so its late state changes cannot be taken for those
    // of the new call.
    ReleaseCall();
    m_H323Call = call;
    connect(call.get(), &conferencing::Call::StateChanged, this, &clsConferencingClient::OnCallStateChanged);
}

void clsConferencingClient::OnCallStateChanged(int state)
{
    if (!m_H323Call) {
        return;
    }
    switch (state) {
        case conferencing::csRing:
            // Whoever calls this computer would get its microphone and camera:
            // only the engine's own call to the conferencing application is answered.
            if (IsEnginesCall(*m_H323Call)) {
                m_H323Call->Accept();
            } else {
                qCWarning(lcConferencing).noquote()
                    << "refused a call from" << m_H323Call->Address()
                    << "that is not the engine's call for an open conference";
                m_H323Call->Reject();
            }
            break;
        case conferencing::csInvalid:
        case conferencing::csAccepted:
        case conferencing::csRejected:
        case conferencing::csCanceled:
            // The call is settled, so it is let go; further states of it are not listened to.
            ReleaseCall();
            break;
        default:
            break;
    }
}

bool clsConferencingClient::IsEnginesCall(const conferencing::Call& call) const
{
    // Both must hold: the caller's address belongs to this computer, and the owner's callback says
    // the engine has a conference open. With no callback set, the answer is no.
    return IsLocalAddress(call.Address()) && m_EngineConference && m_EngineConference();
}

void clsConferencingClient::OnConferenceStateChanged(int state)
{
    if (state == conferencing::csIdle) {
        // Idle ends the conference, and both video channels go with it. Audio channels are not
        // released here; OnAudioChannelRemoved lets them go.
        Release(m_ZarnoVideo);
        Release(m_MyVideo);
        ReleaseConference();
    } else if (state == conferencing::csActive && m_MyVideo) {
        m_MyVideo->SetPaused(!SendVideo());
    }
}

void clsConferencingClient::ApplyAudioSettings(conferencing::AudioChannel& channel)
{
    // An idle channel takes no settings yet; OnAudioChannelUpdated calls this again when the
    // channel reports a change.
    if (channel.State() == conferencing::asIdle) {
        return;
    }
    const bool incoming = channel.IsIncoming();
    channel.SetVolume(Volume(m_MediaMixer.Property<int>(incoming ? kSpeakerVolume : kMicrophoneVolume)));
    channel.SetPaused(m_MediaMixer.Property<bool>(incoming ? kMuteSpeaker : kMuteMicrophone));
}

void clsConferencingClient::OnAudioChannelAdded(const std::shared_ptr<conferencing::AudioChannel>& channel)
{
    // A reference to the member itself, so the release and the assignment below change what the
    // client holds.
    auto& held = channel->IsIncoming() ? m_ZarnoAudio : m_MyAudio;
    Release(held);
    // The channel is held before its settings are read, since that read waits on the engine and an
    // update or removal arriving meanwhile has to find it.
    held = channel;
    ApplyAudioSettings(*channel);
}

void clsConferencingClient::OnAudioChannelUpdated(const std::shared_ptr<conferencing::AudioChannel>& channel)
{
    // A copy: reading the mixer waits on the engine, and the member may change meanwhile.
    const auto held = channel->IsIncoming() ? m_ZarnoAudio : m_MyAudio;
    if (held) {
        ApplyAudioSettings(*held);
    }
}

void clsConferencingClient::OnAudioChannelRemoved(const std::shared_ptr<conferencing::AudioChannel>& channel)
{
    // Only the channel held is let go: a removal reported out of order must
    // not take its successor.
    auto& held = channel->IsIncoming() ? m_ZarnoAudio : m_MyAudio;
    if (held == channel) {
        Release(held);
    }
}

void clsConferencingClient::ApplyReceivingQuality(conferencing::VideoChannel& channel)
{
    const int quality = m_MediaMixer.Property<int>(kReceivingVideoQuality);
    // A quality outside the range, such as -1, leaves the channel with the setting it has.
    if (channel.Active() && IsQuality(quality)) {
        channel.SetImageQuality(quality);
    }
}

void clsConferencingClient::OnVideoChannelAdded(const std::shared_ptr<conferencing::VideoChannel>& channel)
{
    if (channel->IsIncoming()) {
        Release(m_ZarnoVideo);
        m_ZarnoVideo = channel;
        // The other party's picture waits until the user plays it.
        channel->SetPaused(true);
        ApplyReceivingQuality(*channel);
    } else {
        Release(m_MyVideo);
        m_MyVideo = channel;
        // Once the conference is active its start has applied the Video
        // button; a camera channel arriving later follows the button as well.
        const bool active = m_Conference && m_Conference->State() == conferencing::csActive;
        // Before the conference is active the camera channel is left unpaused;
        // OnConferenceStateChanged then sets the pause from the button. With the conference active
        // and the button up, the channel starts paused.
        channel->SetPaused(active ? !SendVideo() : false);
    }
}

void clsConferencingClient::OnVideoChannelUpdated(const std::shared_ptr<conferencing::VideoChannel>& channel)
{
    // Held by copy for the same reason as in OnAudioChannelUpdated. Updates of the camera channel
    // need nothing.
    const auto held = m_ZarnoVideo;
    if (channel->IsIncoming() && held) {
        ApplyReceivingQuality(*held);
    }
}

void clsConferencingClient::ReleaseCall()
{
    Release(m_H323Call);
}

void clsConferencingClient::ReleaseConference()
{
    Release(m_Conference);
}

template <class T>
void clsConferencingClient::Release(std::shared_ptr<T>& held)
{
    if (held) {
        // Others may share the object and keep it alive after the reset; without the disconnect
        // its signals would still reach this client.
        disconnect(held.get(), nullptr, this, nullptr);
        held.reset();
    }
}
