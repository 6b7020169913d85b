#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

#include "platform/conferencing/Endpoint.h"

namespace conferencing {

// What the endpoint could not use of this computer's devices: a text per
// device that names it and says what went wrong, empty while it works. The
// local video control shows them on the conference page's pane. Window
// thread only.
class DeviceNotices : public QObject {
    Q_OBJECT
public:
    static DeviceNotices& Instance();

    QString Text(LocalDevice device) const { return texts_[Index(device)]; }
    // The texts that are set, camera first, then microphone and speaker.
    QStringList All() const;
    // An empty text clears the notice.
    void Set(LocalDevice device, const QString& text);

signals:
    void Changed();

private:
    static std::size_t Index(LocalDevice device) { return static_cast<std::size_t>(device); }

    std::array<QString, 3> texts_;
};

}  // namespace conferencing
