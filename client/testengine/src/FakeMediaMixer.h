#pragma once

#include "FakeObjects.h"

namespace testengine {

// A mixer object made by "CorvexAPI.MediaMixer". Its values are read from the
// state as "IMediaMixer.<Name>"; every write is kept there as written and
// recorded as a call of that name.
class FakeMediaMixer : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(int SpeakerVolume READ SpeakerVolume WRITE SetSpeakerVolume)
    Q_PROPERTY(int MicrophoneVolume READ MicrophoneVolume WRITE SetMicrophoneVolume)
    Q_PROPERTY(bool MuteSpeaker READ MuteSpeaker WRITE SetMuteSpeaker)
    Q_PROPERTY(bool MuteMicrophone READ MuteMicrophone WRITE SetMuteMicrophone)
    Q_PROPERTY(int ReceivingVideoQuality READ ReceivingVideoQuality WRITE SetReceivingVideoQuality)
public:
    FakeMediaMixer(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent);

    int SpeakerVolume() const { return Read("SpeakerVolume").toInt(); }
    void SetSpeakerVolume(int value) { Write("SpeakerVolume", value); }
    int MicrophoneVolume() const { return Read("MicrophoneVolume").toInt(); }
    void SetMicrophoneVolume(int value) { Write("MicrophoneVolume", value); }
    bool MuteSpeaker() const { return Read("MuteSpeaker").toBool(); }
    void SetMuteSpeaker(bool value) { Write("MuteSpeaker", value); }
    bool MuteMicrophone() const { return Read("MuteMicrophone").toBool(); }
    void SetMuteMicrophone(bool value) { Write("MuteMicrophone", value); }
    int ReceivingVideoQuality() const { return Read("ReceivingVideoQuality").toInt(); }
    void SetReceivingVideoQuality(int value) { Write("ReceivingVideoQuality", value); }

private:
    QVariant Read(const char* name) const;
    void Write(const char* name, const QVariant& value);
};

}  // namespace testengine
