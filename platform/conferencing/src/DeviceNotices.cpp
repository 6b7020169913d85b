/*
 * Holds one notice text per device for the whole process, indexed by the device's enum number, and
 * signals Changed only when a text really differs, so a repeated report causes no repaint.
 */
#include "platform/conferencing/DeviceNotices.h"

namespace conferencing {

DeviceNotices& DeviceNotices::Instance()
{
    static DeviceNotices notices;
    return notices;
}

QStringList DeviceNotices::All() const
{
    QStringList set;
    for (const LocalDevice device : {LocalDevice::Camera, LocalDevice::Microphone, LocalDevice::Speaker})
        if (!texts_[Index(device)].isEmpty())
            set.append(texts_[Index(device)]);
    return set;
}

void DeviceNotices::Set(LocalDevice device, const QString& text)
{
    QString& held = texts_[Index(device)];
    if (held == text)
        return;
    held = text;
    emit Changed();
}

}  // namespace conferencing
