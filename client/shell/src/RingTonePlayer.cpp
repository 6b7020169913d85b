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
        effect_.stop();
        effect_.setSource(QUrl::fromLocalFile(fileName));
        effect_.setLoopCount(1);
        effect_.play();
    }
    void Stop() override { effect_.stop(); }

private:
    QSoundEffect effect_;
};

}  // namespace

std::unique_ptr<RingTonePlayer> MakeDesktopRingTonePlayer()
{
    return std::make_unique<DesktopRingTonePlayer>();
}
