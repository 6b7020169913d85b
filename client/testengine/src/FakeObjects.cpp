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
    : QObject(parent), state_(state), bus_(bus), path_(path)
{
}

bool FakeObject::Register()
{
    return bus_.registerObject(path_, this, QDBusConnection::ExportAdaptors);
}

QString FakeObject::Caller() const
{
    return calledFromDBus() ? message().service() : QString();
}

bool FakeObject::Enter(const QString& member, const QVariantList& arguments)
{
    state_.Record({member, arguments, Caller()});
    if (!calledFromDBus()) {
        return true;
    }
    const auto failure = state_.FailureOf(member);
    switch (failure.kind) {
        case FakeFailure::NamedError:
            sendErrorReply(failure.errorName, member + QLatin1String(" failed as the test asked"));
            return false;
        case FakeFailure::Stall:
            setDelayedReply(true);
            stalled_.append(message());
            return false;
        case FakeFailure::None:
        case FakeFailure::NoObject:
            break;
    }
    return true;
}

QDBusObjectPath FakeObject::HandOut(const QString& member, const std::function<FakeObject*()>& make,
                                    const QVariantList& arguments)
{
    const QDBusObjectPath none(QStringLiteral("/"));
    if (!Enter(member, arguments)) {
        return none;
    }
    if (!make || state_.FailureOf(member).kind == FakeFailure::NoObject) {
        return none;
    }
    FakeObject* object = make();
    if (object == nullptr) {
        return none;
    }
    state_.AddReference(object->Path(), Caller());
    return QDBusObjectPath(object->Path());
}

void FakeObject::Release()
{
    state_.Record({QStringLiteral("IUnknown.Release"), {path_}, Caller()});
    if (!state_.DropReference(path_, Caller()) && calledFromDBus()) {
        sendErrorReply(QStringLiteral("com.velmora.CorvexAPI.Error.E_UNEXPECTED"),
                       QStringLiteral("the caller holds no reference to ") + path_);
    }
}

FakeFactory::FakeFactory(FakeState& state, const QDBusConnection& bus, QObject* parent)
    : FakeObject(state, bus, QString::fromLatin1(kRootPath), parent)
{
    new IClassFactoryAdaptor(this);
}

QDBusObjectPath FakeFactory::CreateInstance(const QString& progId)
{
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
        const int id = nextId_++;
        const QString path = QString::fromLatin1(kRootPath) + QLatin1String("/Corvex/") + QString::number(id);
        auto* root = new FakeCorvex(state_, bus_, path, id, parent());
        if (!root->Register()) {
            delete root;
            return nullptr;
        }
        roots_.append(path);
        return root;
    }, {progId});
}

FakeObject* FakeFactory::MakeMediaMixer()
{
    const QString path = QString::fromLatin1(kRootPath) + QLatin1String("/MediaMixer/") + QString::number(nextMixer_++);
    return Registered(new FakeMediaMixer(state_, bus_, path, parent()));
}

FakeObject* FakeFactory::MakeSecuredOptions()
{
    const int handle = nextId_++;
    const QString path = QString::fromLatin1(kRootPath) + QLatin1String("/SecuredOptions/") + QString::number(handle);
    return Registered(new FakeSecuredOptions(state_, bus_, path, handle, parent()));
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
    : FakeObject(state, bus, path, parent), id_(id)
{
    new IUnknownAdaptor(this);
    new ICorvexAdaptor(this);
    new _ICorvexEventsAdaptor(this);
}

QDBusObjectPath FakeCorvex::HomeConnection()
{
    return HandOut(QStringLiteral("ICorvex.HomeConnection"), [this]() -> FakeObject* {
        if (homeConnection_ == nullptr) {
            const QString path = QString::fromLatin1(kRootPath) + QLatin1String("/HomeConnection/") + QString::number(id_);
            homeConnection_ = new FakeHomeConnection(state_, bus_, path, parent());
            if (!homeConnection_->Register()) {
                delete homeConnection_;
                homeConnection_ = nullptr;
            }
        }
        return homeConnection_;
    });
}

bool FakeCorvex::StartRenewick()
{
    return Enter(QStringLiteral("ICorvex.StartRenewick")) && state_.Value(QStringLiteral("ICorvex.StartRenewick")).toBool();
}

QString FakeCorvex::HelpFile() const
{
    return state_.Value(QStringLiteral("ICorvex.HelpFile")).toString();
}

QString FakeCorvex::Version() const
{
    return state_.Value(QStringLiteral("ICorvex.Version"), QStringLiteral("1.0.0043.0")).toString();
}

bool FakeCorvex::IsUpgradeAvailable() const
{
    return state_.Value(QStringLiteral("ICorvex.IsUpgradeAvailable")).toBool();
}

bool FakeCorvex::IsUpgradeMandatory() const
{
    return state_.Value(QStringLiteral("ICorvex.IsUpgradeMandatory")).toBool();
}

QString FakeCorvex::AvailableVersion() const
{
    return state_.Value(QStringLiteral("ICorvex.AvailableVersion")).toString();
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
    return state_.Value(QStringLiteral("IHomeConnection.UIReady")).toBool();
}

void FakeHomeConnection::SetUIReady(bool value)
{
    WriteFlag(QStringLiteral("IHomeConnection.UIReady"), value);
}

bool FakeHomeConnection::Busy() const
{
    return state_.Value(QStringLiteral("IHomeConnection.Busy")).toBool();
}

void FakeHomeConnection::SetBusy(bool value)
{
    WriteFlag(QStringLiteral("IHomeConnection.Busy"), value);
}

void FakeHomeConnection::WriteFlag(const QString& member, bool value)
{
    state_.SetValue(member, value);
    state_.Record({member, {value}, Caller()});
}

}  // namespace testengine
