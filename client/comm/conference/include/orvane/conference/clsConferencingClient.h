#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "orvane/engine/EngineConnection.h"
#include "orvane/engine/EngineInterfaces.h"
#include "orvane/engine/EngineRef.h"
#include "platform/conferencing/AudioChannel.h"
#include "platform/conferencing/Call.h"
#include "platform/conferencing/Conference.h"
#include "platform/conferencing/ConferenceManager.h"
#include "platform/conferencing/VideoChannel.h"

// The client's link to the conferencing kit: it answers the engine's call to
// the local conferencing application, keeps the conference's audio and video
// channels, and applies the user's volume, mute, pause and picture-quality
// settings, which the engine's mixer object keeps. One exists while the user
// is signed in; everything runs on the window thread.
class clsConferencingClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxVolume = 65535;
    static constexpr int kMaxQuality = 31;

    // Tells whether a line of the engine's conference manager holds a
    // conference that is not closed.
    using EngineConferenceQuery = std::function<bool()>;

    // Makes the engine's mixer object and keeps a full-scale volume one step
    // below full scale.
    explicit clsConferencingClient(engine::EngineConnection& engine, QObject* parent = nullptr);
    ~clsConferencingClient() override;

    int MicrophoneVolume() const;
    void SetMicrophoneVolume(int vVolume);
    int SpeakerVolume() const;
    void SetSpeakerVolume(int vVolume);
    bool MicrophoneActive() const;
    void SetMicrophoneActive(bool vActive);
    bool SpeakerActive() const;
    void SetSpeakerActive(bool vActive);
    int ReceivingVideoQuality() const;
    void SetReceivingVideoQuality(int vQuality);
    bool RemoteVideoEnabled() const;
    bool RemoteVideoPaused() const;
    void SetRemoteVideoPaused(bool vPaused);

    // Creates the kit's conference manager and waits until its endpoint is
    // ready. Without an endpoint, or when it is not ready within the kit's
    // time-out, the client goes on without media; false then.
    bool InitConferencingDevice();
    void UninitConferencingDevice();

    // Only a ringing call from this computer while the engine holds an open
    // conference is answered; with no query set every call is refused.
    void SetEngineConferenceQuery(EngineConferenceQuery query) { m_EngineConference = std::move(query); }
    // Milliseconds InitConferencingDevice waits for the endpoint.
    void SetInitializeTimeout(int milliseconds) { m_InitializeTimeout = milliseconds; }

    bool HasConferenceManager() const { return m_ConferenceManager != nullptr; }
    bool HasConference() const { return m_Conference != nullptr; }
    bool HasCall() const { return m_H323Call != nullptr; }

private:
    void OnConferenceCreated(const std::shared_ptr<conferencing::Conference>& conference);
    void OnCallCreated(const std::shared_ptr<conferencing::Call>& call);
    void OnCallStateChanged(int state);
    void OnConferenceStateChanged(int state);
    void OnAudioChannelAdded(const std::shared_ptr<conferencing::AudioChannel>& channel);
    void OnAudioChannelUpdated(const std::shared_ptr<conferencing::AudioChannel>& channel);
    void OnAudioChannelRemoved(const std::shared_ptr<conferencing::AudioChannel>& channel);
    void OnVideoChannelAdded(const std::shared_ptr<conferencing::VideoChannel>& channel);
    void OnVideoChannelUpdated(const std::shared_ptr<conferencing::VideoChannel>& channel);

    bool IsEnginesCall(const conferencing::Call& call) const;
    // The mixer's volume and mute of the channel's direction, to a channel that carries sound.
    void ApplyAudioSettings(conferencing::AudioChannel& channel);
    void ApplyReceivingQuality(conferencing::VideoChannel& channel);
    void ReleaseCall();
    void ReleaseConference();
    template <class T>
    void Release(std::shared_ptr<T>& held);

    engine::EngineRef<corvexapi::IMediaMixer> m_MediaMixer;
    std::unique_ptr<conferencing::ConferenceManager> m_ConferenceManager;
    std::shared_ptr<conferencing::Conference> m_Conference;
    std::shared_ptr<conferencing::Call> m_H323Call;
    std::shared_ptr<conferencing::AudioChannel> m_MyAudio;
    std::shared_ptr<conferencing::AudioChannel> m_ZarnoAudio;
    std::shared_ptr<conferencing::VideoChannel> m_MyVideo;
    std::shared_ptr<conferencing::VideoChannel> m_ZarnoVideo;

    EngineConferenceQuery m_EngineConference;
    int m_InitializeTimeout = conferencing::ConferenceManager::kDefaultInitializeTimeout;
};

namespace MainModule {

// The conferencing client of the signed-in user; none before sign-in and
// after sign-out. The conference page's panes and windows reach it here.
inline std::unique_ptr<clsConferencingClient> g_ConferencingClient;

}  // namespace MainModule
