#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <functional>

// Tells the signed-in client that the computer is about to sleep, early
// enough to hang up and sign out first: it holds a delay lock of the login
// manager (logind, on the system bus) and raises SuspendAnnounced when the
// manager announces a sleep. A program may delay a sleep this way, never
// refuse it: once the client has done what it must, it lets the lock go and
// the sleep goes ahead. Without the login manager nothing is announced.
class PowerWatcher : public QObject {
    Q_OBJECT
public:
    // The bus the watchers made from now on use: the system bus unless a test
    // names another.
    static std::function<QDBusConnection()>& Bus();

    explicit PowerWatcher(QObject* parent = nullptr);
    ~PowerWatcher() override;

    // Listens to the manager and takes the lock; false when there is no
    // manager to ask or it gave no lock.
    bool Start();
    bool HoldsLock() const { return m_Lock.isValid(); }
    // Lets the lock go; the sleep may go ahead.
    void Release();

public Q_SLOTS:
    // The manager's announcement: true before a sleep, false after it.
    void PrepareForSleep(bool start);

signals:
    void SuspendAnnounced();

private:
    bool TakeLock();

    QDBusConnection m_Bus;
    bool m_Listening = false;
    QDBusUnixFileDescriptor m_Lock;
};
