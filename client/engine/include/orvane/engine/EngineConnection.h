#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

#include <memory>

#include "orvane/engine/EngineInterfaces.h"
#include "orvane/engine/EngineRef.h"

namespace engine {

// The client's way to the engine: class activation through the engine's
// factory (the bus starts the engine when it is not running), the root object's
// events as Qt signals on this object's thread, and a signal when the engine
// leaves the bus. Every reference it hands out stays bound to the engine
// process that made it.
class EngineConnection : public QObject {
    Q_OBJECT
public:
    // Time-out of every call in milliseconds: an engine that does not answer
    // within it has failed the call.
    static constexpr int kDefaultCallTimeout = 5000;

    explicit EngineConnection(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~EngineConnection() override;

    int CallTimeout() const { return m_Timeout; }
    // Applies to the references handed out from now on.
    void SetCallTimeout(int milliseconds);

    // True from the moment the engine that served the last activation left the
    // bus until the next activation.
    bool IsEngineGone() const;

    // A new object of a ProgID ("CorvexAPI.Corvex", ...) with one reference for
    // this client; no object when the activation failed.
    template <class T>
    EngineRef<T> CreateInstance(const QString& progId)
    {
        const auto created = Activate(progId);
        return created.first ? EngineRef<T>::Adopt(created.first, created.second) : EngineRef<T>();
    }
    EngineRef<corvexapi::ICorvex> CreateCorvex() { return CreateInstance<corvexapi::ICorvex>(QStringLiteral("CorvexAPI.Corvex")); }

    // The events of a root object: the returned proxy's Qt signals fire on this
    // thread for every event of that object; none for no object.
    std::unique_ptr<corvexapi::_ICorvexEvents> Events(const EngineRef<corvexapi::ICorvex>& root) const;

signals:
    // The engine process that served this client has left the bus; its objects are gone.
    void EngineLeft();
    // A call failed: the bus error's name ("com.velmora.CorvexAPI.Error.E_FAIL",
    // "org.freedesktop.DBus.Error.NoReply", ...), what was called and the message.
    void CallFailed(const QString& errorName, const QString& what, const QString& message);

private:
    std::pair<std::shared_ptr<EngineLink>, QString> Activate(const QString& progId);
    void OwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

    QDBusConnection m_Bus;
    int m_Timeout = kDefaultCallTimeout;
    std::shared_ptr<EngineLink> m_Link;
    QDBusServiceWatcher m_Watcher;
};

}  // namespace engine
