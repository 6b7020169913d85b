/*
 * Serves the fake engine's root objects over D-Bus and holds the call handling that the other
 * fakes inherit. A client asks the factory for an object, gets a bus path back, and takes further
 * objects from the one at that path. Calls, references and property values go into one shared
 * FakeState, through which a test steers the answers. Constructors create the adaptors, so
 * Register has to come after construction. The property getters here read the state directly, so
 * they are not recorded and take no failure.
 */
#include "FakeObjects.h"

#include "FakeMediaMixer.h"
#include "FakeSecuredOptions.h"

#include "IClassFactoryAdaptor.h"
#include "ICorvexAdaptor.h"
#include "IHomeConnectionAdaptor.h"
#include "IUnknownAdaptor.h"
#include "_ICorvexEventsAdaptor.h"

namespace testengine {

namespace {

constexpr char kRootPath[] = "/com/velmora/CorvexAPI";

}  // namespace

FakeObject::FakeObject(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent)
    : QObject(parent), m_State(state), m_Bus(bus), m_Path(path)
{
}

bool FakeObject::Register()
{
    // ExportAdaptors publishes only the attached adaptors, so the object's own slots and
    // properties stay off the bus. The result is false when the path is already taken.
    return m_Bus.registerObject(m_Path, this, QDBusConnection::ExportAdaptors);
}

QString FakeObject::Caller() const
{
    // message() has meaning only during a bus call; a direct C++ call is recorded with an empty
    // caller.
    return calledFromDBus() ? message().service() : QString();
}

bool FakeObject::Enter(const QString& member, const QVariantList& arguments)
{
    FakeFailure failed = FakeFailure::None;
    // The failure kind is dropped here, so a NoObject failure on a member without an object result
    // acts like a normal call.
    return Enter(member, arguments, failed);
}

bool FakeObject::Enter(const QString& member, const QVariantList& arguments, FakeFailure& failed)
{
    // Recording comes before the failure is looked up, so calls that fail or stall are on record
    // too.
    m_State.Record({member, arguments, Caller()});
    // A direct call has no message to answer, and it leaves a failure set for the member to a
    // later bus call.
    if (!calledFromDBus()) {
        return true;
    }
    const auto failure = m_State.TakeFailure(member);
    failed = failure.kind;
    switch (failure.kind) {
        case FakeFailure::NamedError:
            // sendErrorReply also marks the reply as delayed, so whatever the member then returns
            // is not sent as a second answer.
            sendErrorReply(failure.errorName, member + QLatin1String(" failed as the test asked"));
            return false;
        case FakeFailure::Stall:
            // Without this QtDBus would answer as soon as the member returns. The message is only
            // stored, so the client waits until its own timeout.
            setDelayedReply(true);
            m_Stalled.append(message());
            return false;
        case FakeFailure::None:
        // NoObject still lets the call through; HandOut reads it from `failed` and answers "/".
        case FakeFailure::NoObject:
            break;
    }
    return true;
}

QDBusObjectPath FakeObject::HandOut(const QString& member, const std::function<FakeObject*()>& make,
                                    const QVariantList& arguments)
{
    // D-Bus does not allow an empty object path, so "/" stands for no object.
    const QDBusObjectPath none(QStringLiteral("/"));
    FakeFailure failed = FakeFailure::None;
    if (!Enter(member, arguments, failed)) {
        return none;
    }
    // Getters such as Scheduler pass a null `make`: the call is recorded and can be made to fail,
    // but yields no object.
    if (!make || failed == FakeFailure::NoObject) {
        return none;
    }
    FakeObject* object = make();
    if (object == nullptr) {
        return none;
    }
    // The reference is added per successful call, not per object, so a client that gets the same
    // home connection twice is counted twice.
    m_State.AddReference(object->Path(), Caller());
    return QDBusObjectPath(object->Path());
}

void FakeObject::Release()
{
    // Release bypasses Enter, so a failure set for it is not applied. Dropping a reference does
    // not delete the object here.
    m_State.Record({QStringLiteral("IUnknown.Release"), {m_Path}, Caller()});
    if (!m_State.DropReference(m_Path, Caller()) && calledFromDBus()) {
        sendErrorReply(QStringLiteral("com.velmora.CorvexAPI.Error.E_UNEXPECTED"),
                       QStringLiteral("the caller holds no reference to ") + m_Path);
    }
}

FakeFactory::FakeFactory(FakeState& state, const QDBusConnection& bus, QObject* parent)
    : FakeObject(state, bus, QString::fromLatin1(kRootPath), parent)
{
    new IClassFactoryAdaptor(this);
}

QDBusObjectPath FakeFactory::CreateInstance(const QString& progId)
{
    // Capturing by reference works because HandOut runs the lambda before it returns.
    return HandOut(QStringLiteral("IClassFactory.CreateInstance"), [&]() -> FakeObject* {
        if (progId == QLatin1String("CorvexAPI.SecuredOptions") || progId == QLatin1String("CorvexAPI.SecuredOptions.1")) {
            return MakeSecuredOptions();
        }
        if (progId == QLatin1String("CorvexAPI.MediaMixer")) {
            return MakeMediaMixer();
        }
        if (progId != QLatin1String("CorvexAPI.Corvex") && progId != QLatin1String("CorvexAPI.Corvex.1")) {
            return nullptr;
        }
        // Roots and credentials objects draw from one counter: a first root gets /Corvex/1 and
        // credentials made next get /SecuredOptions/2. The number is used up even if registering
        // fails.
        const int id = m_NextId++;
        const QString path = QString::fromLatin1(kRootPath) + QLatin1String("/Corvex/") + QString::number(id);
        // The new object gets the factory's parent, not the factory itself, so deleting the
        // factory does not delete it.
        auto* root = new FakeCorvex(m_State, m_Bus, path, id, parent());
        if (!root->Register()) {
            delete root;
            return nullptr;
        }
        // Added only after registering succeeded, so RootPaths never lists a path that failed to
        // register.
        m_Roots.append(path);
        return root;
    }, {progId});
}

FakeObject* FakeFactory::MakeMediaMixer()
{
    const QString path = QString::fromLatin1(kRootPath) + QLatin1String("/MediaMixer/") + QString::number(m_NextMixer++);
    return Registered(new FakeMediaMixer(m_State, m_Bus, path, parent()));
}

FakeObject* FakeFactory::MakeSecuredOptions()
{
    const int handle = m_NextId++;
    const QString path = QString::fromLatin1(kRootPath) + QLatin1String("/SecuredOptions/") + QString::number(handle);
    return Registered(new FakeSecuredOptions(m_State, m_Bus, path, handle, parent()));
}

FakeObject* Registered(FakeObject* object)
{
    if (!object->Register()) {
        delete object;
        return nullptr;
    }
    return object;
}

void FakeFactory::LockServer(bool lock)
{
    Enter(QStringLiteral("IClassFactory.LockServer"), {lock});
}

FakeCorvex::FakeCorvex(FakeState& state, const QDBusConnection& bus, const QString& path, int id, QObject* parent)
    : FakeObject(state, bus, path, parent), m_Id(id)
{
    new IUnknownAdaptor(this);
    new ICorvexAdaptor(this);
    new _ICorvexEventsAdaptor(this);
}

QDBusObjectPath FakeCorvex::HomeConnection()
{
    return HandOut(QStringLiteral("ICorvex.HomeConnection"), [this]() -> FakeObject* {
        // Made on the first call and kept. The root's number ends the path, so root 3 has
        // /HomeConnection/3.
        if (m_HomeConnection == nullptr) {
            const QString path = QString::fromLatin1(kRootPath) + QLatin1String("/HomeConnection/") + QString::number(m_Id);
            m_HomeConnection = new FakeHomeConnection(m_State, m_Bus, path, parent());
            if (!m_HomeConnection->Register()) {
                delete m_HomeConnection;
                // Clearing the pointer avoids handing out a deleted object and lets the next call
                // try again.
                m_HomeConnection = nullptr;
            }
        }
        return m_HomeConnection;
    });
}

bool FakeCorvex::StartRenewick()
{
    return Enter(QStringLiteral("ICorvex.StartRenewick")) && m_State.Value(QStringLiteral("ICorvex.StartRenewick")).toBool();
}

QString FakeCorvex::HelpFile() const
{
    return m_State.Value(QStringLiteral("ICorvex.HelpFile")).toString();
}

QString FakeCorvex::Version() const
{
    return m_State.Value(QStringLiteral("ICorvex.Version"), QStringLiteral("1.0.0043.0")).toString();
}

bool FakeCorvex::IsUpgradeAvailable() const
{
    return m_State.Value(QStringLiteral("ICorvex.IsUpgradeAvailable")).toBool();
}

bool FakeCorvex::IsUpgradeMandatory() const
{
    return m_State.Value(QStringLiteral("ICorvex.IsUpgradeMandatory")).toBool();
}

QString FakeCorvex::AvailableVersion() const
{
    return m_State.Value(QStringLiteral("ICorvex.AvailableVersion")).toString();
}

FakeHomeConnection::FakeHomeConnection(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    new IUnknownAdaptor(this);
    new IHomeConnectionAdaptor(this);
}

bool FakeHomeConnection::LogIn(const QDBusObjectPath& pOptions)
{
    Enter(QStringLiteral("IHomeConnection.LogIn"), {pOptions.path()});
    // The answer is false whatever the options are; only their path is recorded, and the object
    // behind it is not looked up.
    return false;
}

void FakeHomeConnection::LogOut()
{
    Enter(QStringLiteral("IHomeConnection.LogOut"));
}

void FakeHomeConnection::ChangePassword(const QDBusObjectPath& pOptions)
{
    Enter(QStringLiteral("IHomeConnection.ChangePassword"), {pOptions.path()});
}

bool FakeHomeConnection::UIReady() const
{
    return m_State.Value(QStringLiteral("IHomeConnection.UIReady")).toBool();
}

void FakeHomeConnection::SetUIReady(bool value)
{
    WriteFlag(QStringLiteral("IHomeConnection.UIReady"), value);
}

bool FakeHomeConnection::Busy() const
{
    return m_State.Value(QStringLiteral("IHomeConnection.Busy")).toBool();
}

void FakeHomeConnection::SetBusy(bool value)
{
    WriteFlag(QStringLiteral("IHomeConnection.Busy"), value);
}

void FakeHomeConnection::WriteFlag(const QString& member, bool value)
{
    // Stored before it is recorded, without Enter, so a failure set for this name does not stop
    // the write. The key has no object number, so home connections on the same state share the
    // flag.
    m_State.SetValue(member, value);
    m_State.Record({member, {value}, Caller()});
}

}  // namespace testengine
