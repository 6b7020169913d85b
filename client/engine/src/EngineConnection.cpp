#include "orvane/engine/EngineConnection.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace engine {

namespace {

Q_LOGGING_CATEGORY(lcEngine, "zarno.client.engine")

constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
// An engine that gave the bus name back as it leaves answers a call routed to
// it just then with this error; the same call asked again reaches the engine
// that serves the name now (or starts one).
constexpr char kServerStopping[] = ".Error.CO_E_SERVER_STOPPING";

}  // namespace

static void ReportFailure(const EngineLink& link, const QString& errorName, const QString& what, const QString& message)
{
    qCWarning(lcEngine).noquote() << "engine call failed:" << what << errorName << message;
    if (link.reporter != nullptr) {
        emit link.reporter->CallFailed(errorName, what, message);
    }
}

void ReportEngineGone(const EngineLink& link, const QString& what)
{
    ReportFailure(link, QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"), what,
                  QStringLiteral("the engine has left the bus"));
}

bool AwaitReply(const EngineLink& link, QDBusPendingCall call, const QString& what)
{
    // The thread blocks until the answer (or the time-out) comes: no timer,
    // engine event or queued handler runs inside a call, so what a caller read
    // or holds before the call is still there after it. Events that arrive
    // meanwhile wait in the queue and run, in order, once the caller returns.
    call.waitForFinished();
    if (call.isError()) {
        ReportFailure(link, call.error().name(), what, call.error().message());
        return false;
    }
    return true;
}

void ReleaseObject(const EngineLink& link, const QString& path)
{
    if (link.gone) {
        return;
    }
    auto message = QDBusMessage::createMethodCall(link.owner, path, QString::fromLatin1(corvexapi::IUnknown::staticInterfaceName()),
                                                  QStringLiteral("Release"));
    // Nobody waits for the answer; a refusal is only logged (the reporter may be
    // gone by now).
    const QDBusPendingCall call = link.bus.asyncCall(message, link.timeout);
    auto* watcher = new QDBusPendingCallWatcher(call);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher* w) {
        if (w->isError()) {
            qCWarning(lcEngine).noquote() << "releasing" << path << "failed:" << w->error().name() << w->error().message();
        }
        w->deleteLater();
    });
}

std::optional<QVariant> ReadProperty(const EngineLink& link, const QString& path, const QString& interface,
                                     const QString& name)
{
    auto message = QDBusMessage::createMethodCall(link.owner, path, QString::fromLatin1(kPropertiesInterface),
                                                  QStringLiteral("Get"));
    message << interface << name;
    const QDBusPendingCall call = link.bus.asyncCall(message, link.timeout);
    if (!AwaitReply(link, call, interface + QLatin1Char('.') + name + QLatin1String(" at ") + path)) {
        return std::nullopt;
    }
    const auto arguments = call.reply().arguments();
    if (arguments.isEmpty()) {
        return std::nullopt;
    }
    return arguments.first().value<QDBusVariant>().variant();
}

bool WriteProperty(const EngineLink& link, const QString& path, const QString& interface, const QString& name,
                   const QVariant& value, bool wait)
{
    auto message = QDBusMessage::createMethodCall(link.owner, path, QString::fromLatin1(kPropertiesInterface),
                                                  QStringLiteral("Set"));
    message << interface << name << QVariant::fromValue(QDBusVariant(value));
    const QDBusPendingCall call = link.bus.asyncCall(message, link.timeout);
    const QString what = interface + QLatin1Char('.') + name + QLatin1String(" at ") + path;
    if (wait) {
        return AwaitReply(link, call, what);
    }
    auto* watcher = new QDBusPendingCallWatcher(call);
    // The link outlives the watcher's answer only if it is held; keep a copy of
    // what the report needs.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [reporter = QPointer<EngineConnection>(link.reporter), what](QDBusPendingCallWatcher* w) {
                         if (w->isError()) {
                             EngineLink detached;
                             detached.reporter = reporter.data();
                             ReportFailure(detached, w->error().name(), what, w->error().message());
                         }
                         w->deleteLater();
                     });
    return true;
}

EngineConnection::EngineConnection(const QDBusConnection& bus, QObject* parent)
    : QObject(parent),
      m_Bus(bus),
      m_Watcher(QString::fromLatin1(BusName), bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    connect(&m_Watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &EngineConnection::OwnerChanged);
}

EngineConnection::~EngineConnection()
{
    // References may outlive the connection; they stop reporting to it.
    if (m_Link) {
        m_Link->reporter = nullptr;
    }
}

void EngineConnection::SetCallTimeout(int milliseconds)
{
    m_Timeout = milliseconds > 0 ? milliseconds : kDefaultCallTimeout;
}

bool EngineConnection::IsEngineGone() const
{
    return m_Link && m_Link->gone;
}

std::pair<std::shared_ptr<EngineLink>, QString> EngineConnection::Activate(const QString& progId)
{
    // The factory is called by the well-known name, which starts the engine when
    // needed; the answer's sender is the process whose objects we then hold.
    EngineLink factoryLink;
    factoryLink.bus = m_Bus;
    factoryLink.owner = QString::fromLatin1(BusName);
    factoryLink.timeout = m_Timeout;
    factoryLink.reporter = this;
    corvexapi::IClassFactory factory(factoryLink.owner, QString::fromLatin1(FactoryPath), m_Bus);
    factory.setTimeout(m_Timeout);
    QDBusPendingReply<QDBusObjectPath> reply = factory.CreateInstance(progId);
    reply.waitForFinished();
    if (reply.isError() && reply.error().name() == factoryLink.owner + QLatin1String(kServerStopping)) {
        // Asked once more, as the error invites; a second refusal is a failure.
        qCInfo(lcEngine).noquote() << "the engine was leaving as" << progId << "was asked for; asking again";
        reply = factory.CreateInstance(progId);
    }
    if (!AwaitReply(factoryLink, reply, QStringLiteral("IClassFactory.CreateInstance(") + progId + QLatin1Char(')'))) {
        return {};
    }
    const QString owner = reply.reply().service();
    if (!m_Link || m_Link->gone || m_Link->owner != owner) {
        if (m_Link) {
            m_Link->reporter = nullptr;
        }
        m_Link = std::make_shared<EngineLink>();
        m_Link->bus = m_Bus;
        m_Link->owner = owner;
        m_Link->reporter = this;
    }
    m_Link->timeout = m_Timeout;
    return {m_Link, reply.value().path()};
}

std::unique_ptr<corvexapi::_ICorvexEvents> EngineConnection::Events(const EngineRef<corvexapi::ICorvex>& root) const
{
    if (!root || !m_Link) {
        return nullptr;
    }
    return std::make_unique<corvexapi::_ICorvexEvents>(m_Link->owner, root.Path(), m_Bus);
}

void EngineConnection::OwnerChanged(const QString&, const QString& oldOwner, const QString&)
{
    if (m_Link && !m_Link->gone && !oldOwner.isEmpty() && oldOwner == m_Link->owner) {
        m_Link->gone = true;
        qCWarning(lcEngine).noquote() << "the engine" << oldOwner << "has left the bus";
        emit EngineLeft();
    }
}

}  // namespace engine
