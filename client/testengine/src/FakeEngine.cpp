#include "orvane/testengine/FakeEngine.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaMethod>
#include <QTimer>

#include "FakeObjects.h"
#include "_ICorvexEventsAdaptor.h"

namespace testengine {

namespace {

constexpr char kBusName[] = "com.velmora.CorvexAPI";
constexpr char kConnectionName[] = "zarno-fake-engine";
constexpr char kEventsInterface[] = "com.velmora.CorvexAPI._ICorvexEvents";

// True when the events interface has `event` with arguments of these types.
bool IsEvent(const QString& event, const QVariantList& arguments)
{
    const QMetaObject& meta = _ICorvexEventsAdaptor::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() != QMetaMethod::Signal || QString::fromLatin1(method.name()) != event ||
            method.parameterCount() != arguments.size()) {
            continue;
        }
        bool same = true;
        for (int p = 0; p < method.parameterCount(); ++p) {
            same = same && method.parameterMetaType(p) == arguments[p].metaType();
        }
        if (same) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Lives on the fake's thread: its bus connection and objects.
class FakeServer : public QObject {
public:
    explicit FakeServer(FakeState& state) : state_(state) {}

    bool Open()
    {
        bus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(kConnectionName)));
        if (!bus_->isConnected()) {
            return false;
        }
        factory_ = new FakeFactory(state_, *bus_, this);
        return factory_->Register() && bus_->registerService(QString::fromLatin1(kBusName));
    }

    void Close()
    {
        if (!bus_) {
            return;
        }
        bus_->unregisterService(QString::fromLatin1(kBusName));
        for (QObject* child : children()) {
            if (auto* object = dynamic_cast<FakeObject*>(child)) {
                bus_->unregisterObject(object->Path());
            }
        }
        qDeleteAll(children());
        factory_ = nullptr;
        bus_.reset();
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName));
    }

    QStringList RootPaths() const { return factory_ ? factory_->RootPaths() : QStringList(); }

    void Emit(const QString& event, const QVariantList& arguments)
    {
        for (const QString& path : RootPaths()) {
            auto signal = QDBusMessage::createSignal(path, QString::fromLatin1(kEventsInterface), event);
            signal.setArguments(arguments);
            bus_->send(signal);
        }
    }

private:
    FakeState& state_;
    std::unique_ptr<QDBusConnection> bus_;
    FakeFactory* factory_ = nullptr;
};

FakeEngine::FakeEngine()
{
    state_.OnChange([this] { emit Changed(); });
    thread_.setObjectName(QStringLiteral("FakeEngine"));
}

FakeEngine::~FakeEngine()
{
    Stop();
    state_.OnChange(nullptr);
}

bool FakeEngine::Start()
{
    if (server_ != nullptr) {
        return true;
    }
    thread_.start();
    server_ = new FakeServer(state_);
    server_->moveToThread(&thread_);
    bool opened = false;
    QMetaObject::invokeMethod(server_, [&] { opened = server_->Open(); }, Qt::BlockingQueuedConnection);
    if (!opened) {
        Stop();
    }
    return opened;
}

void FakeEngine::Stop()
{
    if (server_ == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(server_, [this] {
        server_->Close();
        delete server_;
    }, Qt::BlockingQueuedConnection);
    server_ = nullptr;
    thread_.quit();
    thread_.wait();
    state_.ClearReferences();
}

void FakeEngine::Fail(const QString& member, FakeFailure failure, const QString& errorName)
{
    state_.SetFailure(member, {failure, errorName});
}

void FakeEngine::OnNextCall(const QString& member, std::function<void()> action)
{
    state_.OnNextCall(member, [this, action = std::move(action)] {
        QMetaObject::invokeMethod(this, action, Qt::QueuedConnection);
    });
}

QVariantList FakeEngine::ArgumentsOf(const QString& member) const
{
    QVariantList values;
    for (const auto& call : state_.Calls()) {
        if (call.member == member) {
            values.append(call.arguments.value(0));
        }
    }
    return values;
}

QStringList FakeEngine::RootPaths() const
{
    QStringList paths;
    if (server_ != nullptr) {
        QMetaObject::invokeMethod(server_, [&] { paths = server_->RootPaths(); }, Qt::BlockingQueuedConnection);
    }
    return paths;
}

bool FakeEngine::Emit(const QString& event, const QVariantList& arguments)
{
    if (server_ == nullptr || !IsEvent(event, arguments)) {
        return false;
    }
    QMetaObject::invokeMethod(server_, [=, this] { server_->Emit(event, arguments); }, Qt::BlockingQueuedConnection);
    return true;
}

bool FakeEngine::WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool expired = false;
    connect(&deadline, &QTimer::timeout, &loop, [&] {
        expired = true;
        loop.quit();
    });
    connect(this, &FakeEngine::Changed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    deadline.start(timeoutMs);
    while (!condition() && !expired) {
        // An object whose deletion a handler deferred while the test pumped
        // events with processEvents belongs to that outer level, which no
        // nested loop of this wait ever returns to: delete it now, since it
        // may hold the very references the condition waits for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (condition()) {
            break;
        }
        loop.exec();
    }
    return condition();
}

bool FakeEngine::WaitForCalls(const QString& member, int count, int timeoutMs)
{
    return WaitUntil([&] { return ArgumentsOf(member).size() >= count; }, timeoutMs);
}

}  // namespace testengine
