/*
 * Stands in for the system's login manager, so that tests can announce sleep and see which delay
 * locks a client takes and releases. The constructor starts a thread and registers the object and
 * service name there; Inhibit calls are answered on that thread, while the test reads the results
 * from its own. Requests and locks are shared between the two under a mutex. A test should look at
 * Serving before relying on the rest.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QMetaObject>
#include <QThread>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

// The login manager's sleep announcements and delay locks, served under its
// name on the tests' private session bus from a thread of its own. A lock is
// one end of a pipe; it is let go when every copy of that end is closed.
class FakeLoginManager {
public:
    static constexpr char kService[] = "org.freedesktop.login1";
    static constexpr char kPath[] = "/org/freedesktop/login1";
    static constexpr char kManager[] = "org.freedesktop.login1.Manager";

    FakeLoginManager()
    {
        // The thread must run before the blocking call below, which waits for its event loop.
        // Moving the object there first is what makes the lambda run on that thread.
        m_Thread.start();
        m_Object = new Object(*this);
        m_Object->moveToThread(&m_Thread);
        QMetaObject::invokeMethod(m_Object, [this] {
            m_Bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kName));
            m_Ok = m_Bus->registerVirtualObject(QLatin1String(kPath), m_Object) && m_Bus->registerService(QLatin1String(kService));
        }, Qt::BlockingQueuedConnection);
    }

    ~FakeLoginManager()
    {
        // Taken down on the thread that set it up, with the object deleted where it lives. Once
        // the thread has ended no call can add a lock, so the descriptors are closed without the
        // mutex.
        QMetaObject::invokeMethod(m_Object, [this] {
            m_Bus->unregisterService(QLatin1String(kService));
            m_Bus->unregisterObject(QLatin1String(kPath));
            m_Bus.reset();
            QDBusConnection::disconnectFromBus(kName);
            delete m_Object;
        }, Qt::BlockingQueuedConnection);
        m_Thread.quit();
        m_Thread.wait();
        for (const int fd : m_Locks) {
            ::close(fd);
        }
    }

    bool Serving() const { return m_Ok; }

    void AnnounceSleep(bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kPath), QLatin1String(kManager),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        // Returns once the signal has been handed to the bus; a listener may still receive it
        // later, so tests have to wait for the effect.
        QMetaObject::invokeMethod(m_Object, [this, signal] { m_Bus->send(signal); }, Qt::BlockingQueuedConnection);
    }

    // The arguments of every Inhibit call, joined by '|'.
    std::vector<QString> Requests() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Requests;
    }

    // Locks handed out and not yet let go.
    int HeldLocks() const
    {
        std::lock_guard lock(m_Mutex);
        int held = 0;
        for (const int fd : m_Locks) {
            pollfd p{fd, POLLIN, 0};
            // The writing end's last copy closed: the read end reports a hang-up.
            if (::poll(&p, 1, 0) == 0) {
                ++held;
            }
        }
        return held;
    }

private:
    static constexpr char kName[] = "zarno-fake-login-manager";

    class Object : public QDBusVirtualObject {
    public:
        explicit Object(FakeLoginManager& owner) : m_Owner(owner) {}
        QString introspect(const QString&) const override
        {
            return QStringLiteral("<interface name=\"org.freedesktop.login1.Manager\">"
                                  "<method name=\"Inhibit\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" "
                                  "direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"s\" "
                                  "direction=\"in\"/><arg type=\"h\" direction=\"out\"/></method>"
                                  "<signal name=\"PrepareForSleep\"><arg type=\"b\"/></signal></interface>");
        }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            if (message.member() != QLatin1String("Inhibit") || message.arguments().size() != 4) {
                // Returning false makes Qt answer the caller with a D-Bus error.
                return false;
            }
            QStringList arguments;
            for (const QVariant& argument : message.arguments()) {
                arguments.append(argument.toString());
            }
            int ends[2];
            if (::pipe(ends) != 0) {
                return false;
            }
            {
                // Recorded before the reply goes out, so a client that has its lock is already
                // counted by HeldLocks.
                std::lock_guard lock(m_Owner.m_Mutex);
                m_Owner.m_Requests.push_back(arguments.join(QLatin1Char('|')));
                m_Owner.m_Locks.push_back(ends[0]);
            }
            // The descriptor object duplicates the writing end, so this side's copy must be closed
            // afterwards; left open, it would keep the lock counted as held after the client let
            // go.
            connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
            ::close(ends[1]);
            return true;
        }

    private:
        FakeLoginManager& m_Owner;
    };

    QThread m_Thread;
    Object* m_Object = nullptr;
    std::unique_ptr<QDBusConnection> m_Bus;
    // Written on the bus thread and read from the test's.
    std::atomic<bool> m_Ok{false};
    // Guards m_Requests and m_Locks; mutable so that the const readers can lock it.
    mutable std::mutex m_Mutex;
    std::vector<QString> m_Requests;
    std::vector<int> m_Locks;
};
