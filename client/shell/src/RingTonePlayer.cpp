#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include "orvane/shell/StartUp.h"

namespace {

// One sound at a time on the default output, as the ring tone of a call dialog.
class DesktopRingTonePlayer : public RingTonePlayer {
public:
    bool HasOutputDevice() const override { return !QMediaDevices::audioOutputs().isEmpty(); }
    void Play(const QString& fileName) override
    {
        m_Effect.stop();
        m_Effect.setSource(QUrl::fromLocalFile(fileName));
        m_Effect.setLoopCount(1);
        m_Effect.play();
    }
    void Stop() override { m_Effect.stop(); }

private:
    QSoundEffect m_Effect;
};

}  // namespace

std::unique_ptr<RingTonePlayer> MakeDesktopRingTonePlayer()
{
    return std::make_unique<DesktopRingTonePlayer>();
}
