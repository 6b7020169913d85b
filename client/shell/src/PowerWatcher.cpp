/*
 * Makes the computer's sleep wait for the client by holding a delay lock of the system's login
 * service. Start subscribes to PrepareForSleep and takes the lock. The signal with true leads to
 * SuspendAnnounced, and Release then lets the sleep go on; with false, after waking, the lock is
 * taken again for the next sleep.
 */
#include "orvane/shell/PowerWatcher.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcPower, "zarno.client.power")

constexpr char kService[] = "org.freedesktop.login1";
constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";

}  // namespace

// Returned by reference so that another bus can be put in. The constructor asks it once, so a
// later change does not reach a watcher that exists.
std::function<QDBusConnection()>& PowerWatcher::Bus()
{
    static std::function<QDBusConnection()> bus = [] { return QDBusConnection::systemBus(); };
    return bus;
}

PowerWatcher::PowerWatcher(QObject* parent) : QObject(parent), m_Bus(Bus() ? Bus()() : QDBusConnection(QString()))
{
}

PowerWatcher::~PowerWatcher()
{
    if (m_Listening) {
        m_Bus.disconnect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kManager),
                         QStringLiteral("PrepareForSleep"), this, SLOT(PrepareForSleep(bool)));
    }
}

bool PowerWatcher::Start()
{
    if (!m_Bus.isConnected()) {
        return false;
    }
    // Start may be called again, for example after the lock was refused: the subscription is made
    // once, and TakeLock keeps a lock it already has.
    if (!m_Listening) {
        m_Listening = m_Bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kManager),
                                    QStringLiteral("PrepareForSleep"), this, SLOT(PrepareForSleep(bool)));
    }
    return m_Listening && TakeLock();
}

bool PowerWatcher::TakeLock()
{
    if (m_Lock.isValid()) {
        return true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kManager), QStringLiteral("Inhibit"));
    // Inhibit takes what is held back, who asks, why, and the mode; "delay" postpones the sleep up
    // to the service's own time limit and cannot forbid it.
    call << QStringLiteral("sleep") << QStringLiteral("Orvane")
         << QStringLiteral("Signing out of Zarno before the computer sleeps") << QStringLiteral("delay");
    // Blocks the calling thread for at most 5000 milliseconds.
    const QDBusReply<QDBusUnixFileDescriptor> reply = m_Bus.call(call, QDBus::Block, 5000);
    if (!reply.isValid()) {
        qCInfo(lcPower) << "no sleep lock:" << reply.error().message();
        return false;
    }
    m_Lock = reply.value();
    return m_Lock.isValid();
}

void PowerWatcher::Release()
{
    // Closing the descriptor gives the lock back.
    m_Lock = QDBusUnixFileDescriptor();
}

void PowerWatcher::PrepareForSleep(bool start)
{
    if (start) {
        emit SuspendAnnounced();
    } else if (m_Listening) {
        // Back from a sleep while still here: the next one waits for us again.
        TakeLock();
    }
}
