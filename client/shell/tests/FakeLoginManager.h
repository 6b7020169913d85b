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
        thread_.start();
        object_ = new Object(*this);
        object_->moveToThread(&thread_);
        QMetaObject::invokeMethod(object_, [this] {
            bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kName));
            ok_ = bus_->registerVirtualObject(QLatin1String(kPath), object_) && bus_->registerService(QLatin1String(kService));
        }, Qt::BlockingQueuedConnection);
    }

    ~FakeLoginManager()
    {
        QMetaObject::invokeMethod(object_, [this] {
            bus_->unregisterService(QLatin1String(kService));
            bus_->unregisterObject(QLatin1String(kPath));
            bus_.reset();
            QDBusConnection::disconnectFromBus(kName);
            delete object_;
        }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
        for (const int fd : locks_) {
            ::close(fd);
        }
    }

    bool Serving() const { return ok_; }

    void AnnounceSleep(bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kPath), QLatin1String(kManager),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        QMetaObject::invokeMethod(object_, [this, signal] { bus_->send(signal); }, Qt::BlockingQueuedConnection);
    }

    // The arguments of every Inhibit call, joined by '|'.
    std::vector<QString> Requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Locks handed out and not yet let go.
    int HeldLocks() const
    {
        std::lock_guard lock(mutex_);
        int held = 0;
        for (const int fd : locks_) {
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
        explicit Object(FakeLoginManager& owner) : owner_(owner) {}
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
                std::lock_guard lock(owner_.mutex_);
                owner_.requests_.push_back(arguments.join(QLatin1Char('|')));
                owner_.locks_.push_back(ends[0]);
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
            ::close(ends[1]);
            return true;
        }

    private:
        FakeLoginManager& owner_;
    };

    QThread thread_;
    Object* object_ = nullptr;
    std::unique_ptr<QDBusConnection> bus_;
    std::atomic<bool> ok_{false};
    mutable std::mutex mutex_;
    std::vector<QString> requests_;
    std::vector<int> locks_;
};
