/*
 * Runs a fake D-Bus service on a thread of its own and lets a test drive it from another.
 * FakeEngine starts and stops the thread and reaches FakeServer through blocking queued calls, so
 * each returns only after the server has done the work; made from the server's own thread, such a
 * call would deadlock. Both sides share m_State, whose changes come back as the Changed signal and
 * wake WaitUntil. Start has to succeed before Emit can send anything.
 */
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
// This name exists only inside the process. Open and Close must use the same one, or Close would
// not release the connection that Open made.
constexpr char kConnectionName[] = "zarno-fake-engine";
constexpr char kEventsInterface[] = "com.velmora.CorvexAPI._ICorvexEvents";

// True when the events interface has `event` with arguments of these types.
bool IsEvent(const QString& event, const QVariantList& arguments)
{
    const QMetaObject& meta = _ICorvexEventsAdaptor::staticMetaObject;
    // Starting at methodOffset() skips the methods inherited from the base classes.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        // The count is compared here so that arguments[p] below stays in range.
        if (method.methodType() != QMetaMethod::Signal || QString::fromLatin1(method.name()) != event ||
            method.parameterCount() != arguments.size()) {
            continue;
        }
        bool same = true;
        for (int p = 0; p < method.parameterCount(); ++p) {
            // Types must be identical, with no conversion: a double 1.0 does not fit an int
            // parameter.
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
    explicit FakeServer(FakeState& state) : m_State(state) {}

    bool Open()
    {
        m_Bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(kConnectionName)));
        if (!m_Bus->isConnected()) {
            return false;
        }
        m_Factory = new FakeFactory(m_State, *m_Bus, this);
        // The service name is requested last, and only if Register succeeds, so clients that wait
        // for the name find the objects already there.
        return m_Factory->Register() && m_Bus->registerService(QString::fromLatin1(kBusName));
    }

    void Close()
    {
        // Without a connection there is nothing to undo. After a failed connect m_Bus is set all
        // the same, and the steps below still run.
        if (!m_Bus) {
            return;
        }
        m_Bus->unregisterService(QString::fromLatin1(kBusName));
        for (QObject* child : children()) {
            if (auto* object = dynamic_cast<FakeObject*>(child)) {
                m_Bus->unregisterObject(object->Path());
            }
        }
        qDeleteAll(children());
        m_Factory = nullptr;
        m_Bus.reset();
        // Qt closes a named connection only when no QDBusConnection refers to it any more, so
        // m_Bus is released first.
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName));
    }

    QStringList RootPaths() const { return m_Factory ? m_Factory->RootPaths() : QStringList(); }

    void Emit(const QString& event, const QVariantList& arguments)
    {
        // The signal goes out once for each root path, as if every root object had raised it; with
        // no roots nothing is sent.
        for (const QString& path : RootPaths()) {
            auto signal = QDBusMessage::createSignal(path, QString::fromLatin1(kEventsInterface), event);
            signal.setArguments(arguments);
            m_Bus->send(signal);
        }
    }

private:
    FakeState& m_State;
    // Held by pointer because QDBusConnection has no default constructor and the connection is
    // made only in Open.
    std::unique_ptr<QDBusConnection> m_Bus;
    FakeFactory* m_Factory = nullptr;
};

FakeEngine::FakeEngine()
{
    m_State.OnChange([this] { emit Changed(); });
    m_Thread.setObjectName(QStringLiteral("FakeEngine"));
}

FakeEngine::~FakeEngine()
{
    Stop();
    // The callback captures this, so it is removed before the engine goes away.
    m_State.OnChange(nullptr);
}

bool FakeEngine::Start()
{
    if (m_Server != nullptr) {
        return true;
    }
    m_Thread.start();
    m_Server = new FakeServer(m_State);
    // The server is created without a parent because moveToThread refuses an object that has one.
    m_Server->moveToThread(&m_Thread);
    bool opened = false;
    // Blocking keeps the captured local alive until Open has written its result.
    QMetaObject::invokeMethod(m_Server, [&] { opened = m_Server->Open(); }, Qt::BlockingQueuedConnection);
    if (!opened) {
        Stop();
    }
    return opened;
}

void FakeEngine::Stop()
{
    if (m_Server == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(m_Server, [this] {
        m_Server->Close();
        delete m_Server;
    }, Qt::BlockingQueuedConnection);
    m_Server = nullptr;
    m_Thread.quit();
    m_Thread.wait();
    // Runs after wait(), when the server's thread has ended.
    m_State.ClearReferences();
}

void FakeEngine::Fail(const QString& member, FakeFailure failure, const QString& errorName, int times)
{
    m_State.SetFailure(member, {failure, errorName, times});
}

void FakeEngine::OnNextCall(const QString& member, std::function<void()> action)
{
    m_State.OnNextCall(member, [this, action = std::move(action)] {
        // Queued so that the action runs on the engine's own thread, once its event loop gets to
        // it; the call that triggered it does not wait.
        QMetaObject::invokeMethod(this, action, Qt::QueuedConnection);
    });
}

QVariantList FakeEngine::ArgumentsOf(const QString& member) const
{
    QVariantList values;
    for (const auto& call : m_State.Calls()) {
        if (call.member == member) {
            // Only the first argument is kept. A call without arguments adds an invalid QVariant,
            // so the list has one entry per call, which WaitForCalls counts on.
            values.append(call.arguments.value(0));
        }
    }
    return values;
}

QStringList FakeEngine::RootPaths() const
{
    QStringList paths;
    if (m_Server != nullptr) {
        QMetaObject::invokeMethod(m_Server, [&] { paths = m_Server->RootPaths(); }, Qt::BlockingQueuedConnection);
    }
    return paths;
}

bool FakeEngine::Emit(const QString& event, const QVariantList& arguments)
{
    if (m_Server == nullptr || !IsEvent(event, arguments)) {
        return false;
    }
    QMetaObject::invokeMethod(m_Server, [=, this] { m_Server->Emit(event, arguments); }, Qt::BlockingQueuedConnection);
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
    // Queued on purpose: a change that arrives between the condition check and exec() is delivered
    // inside exec(), whereas a direct quit() before exec() would be lost.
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
    // Checked once more, so a condition that became true just as the deadline passed still counts.
    return condition();
}

bool FakeEngine::WaitForCalls(const QString& member, int count, int timeoutMs)
{
    // Calls recorded before the wait count as well.
    return WaitUntil([&] { return ArgumentsOf(member).size() >= count; }, timeoutMs);
}

}  // namespace testengine
