#pragma once

#include <QString>

namespace conferencing {

// Numbers of a call's states as the kit reports them; 1, 3 and 4 are passed
// on without a name.
enum ECallState : int {
    csInvalid = 0,
    csRing = 2,
    csAccepted = 5,
    csRejected = 6,
    csCanceled = 7,
};

// Numbers of a conference's states; 1 and 2 are passed on without a name.
enum EConferenceState : int {
    csIdle = 0,
    csActive = 3,
};

// State of an audio channel; any other number means it carries sound.
enum EAudioState : int {
    asIdle = 0,
};

enum class MediaKind { Audio, Video };

// The devices of this computer that the endpoint carries a conference with.
enum class LocalDevice { Camera, Microphone, Speaker };

// What the endpoint tells of one channel when it adds or updates it.
struct ChannelInfo {
    int id = 0;
    MediaKind kind = MediaKind::Audio;
    bool incoming = false;
    int state = asIdle;   // audio channels
    bool active = false;  // video channels
    bool paused = false;  // video channels
};

// What an endpoint reports to the conference manager that started it. Every
// member is called on the window thread; an endpoint whose work runs elsewhere
// posts its reports there.
class EndpointEvents {
public:
    virtual void OnReady(bool success) = 0;
    // A call arrived from `address` (a host address, as the peer connected from).
    virtual void OnCallCreated(int call, const QString& address) = 0;
    virtual void OnCallState(int call, int state) = 0;
    virtual void OnConferenceCreated(int conference) = 0;
    virtual void OnConferenceState(int conference, int state) = 0;
    virtual void OnChannelAdded(int conference, const ChannelInfo& channel) = 0;
    virtual void OnChannelUpdated(int conference, const ChannelInfo& channel) = 0;
    virtual void OnChannelRemoved(int conference, int channel) = 0;
    virtual void OnAudioInformation(int conference, int channel) = 0;

protected:
    ~EndpointEvents() = default;
};

// The media side behind a conference manager: it takes calls, joins them to
// conferences and carries their channels. The manager calls it on the window
// thread; numbers name the calls, conferences and channels it reported.
class Endpoint {
public:
    virtual ~Endpoint() = default;

    // Starts the endpoint; it reports OnReady once, now or later.
    virtual void Start(EndpointEvents& events) = 0;
    // No report reaches the manager after this returns.
    virtual void Stop() = 0;

    virtual void Accept(int call) = 0;
    virtual void Reject(int call) = 0;
    virtual void SetVolume(int channel, int volume) = 0;
    virtual void SetPaused(int channel, bool paused) = 0;
    virtual void SetImageQuality(int channel, int quality) = 0;
};

}  // namespace conferencing
