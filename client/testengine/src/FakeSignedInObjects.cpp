#include "FakeSignedInObjects.h"

#include "ICommunicationCenterAdaptor.h"
#include "IContactCenterAdaptor.h"
#include "IDepartmentAdaptor.h"
#include "IDepartmentsAdaptor.h"
#include "IOptionsAdaptor.h"
#include "IStatusAdaptor.h"
#include "IUnknownAdaptor.h"
#include "IUserDataAdaptor.h"

namespace testengine {

namespace {

constexpr char kFailed[] = "com.velmora.CorvexAPI.Error.E_FAIL";

QString Child(const QString& path, const char* name)
{
    return path + QLatin1Char('/') + QLatin1String(name);
}

}  // namespace

FakeUserData* ListedUser(FakeUserData*& slot, FakeState& state, const QDBusConnection& bus, const QString& path,
                         const QString& prefix, QObject* parent)
{
    if (!state.Value(prefix + QLatin1String(".UserID")).isValid()) {
        return nullptr;
    }
    return MakeOnce(slot, state, bus, path, prefix, parent);
}

// The getters of the existing objects that hand out these.

QDBusObjectPath FakeHomeConnection::Status()
{
    return HandOut(QStringLiteral("IHomeConnection.Status"), [this]() -> FakeObject* {
        return MakeOnce(status_, state_, bus_, Child(Path(), "Status"), parent());
    });
}

QDBusObjectPath FakeCorvex::Departments()
{
    return HandOut(QStringLiteral("ICorvex.Departments"), [this]() -> FakeObject* {
        return MakeOnce(departments_, state_, bus_, Child(Path(), "Departments"), parent());
    });
}

QDBusObjectPath FakeCorvex::Options()
{
    return HandOut(QStringLiteral("ICorvex.Options"), [this]() -> FakeObject* {
        return MakeOnce(options_, state_, bus_, Child(Path(), "Options"), parent());
    });
}

FakeStatus::FakeStatus(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    new IUnknownAdaptor(this);
    new IStatusAdaptor(this);
}

QDBusObjectPath FakeStatus::ContactCenter()
{
    return HandOut(QStringLiteral("IStatus.ContactCenter"), [this]() -> FakeObject* {
        return MakeOnce(contactCenter_, state_, bus_, Child(Path(), "ContactCenter"), parent());
    });
}

QDBusObjectPath FakeStatus::CommunicationCenter()
{
    return HandOut(QStringLiteral("IStatus.CommunicationCenter"), [this]() -> FakeObject* {
        return MakeOnce(communicationCenter_, state_, bus_, Child(Path(), "CommunicationCenter"), parent());
    });
}

QDBusObjectPath FakeStatus::User()
{
    return HandOut(QStringLiteral("IStatus.User"), [this]() -> FakeObject* {
        return MakeOnce(user_, state_, bus_, Child(Path(), "User"), QStringLiteral("IUserData"), parent());
    });
}

QString FakeStatus::Gatekeeper() const
{
    return state_.Value(QStringLiteral("IStatus.Gatekeeper")).toString();
}

QString FakeStatus::SiteName() const
{
    return state_.Value(QStringLiteral("IStatus.SiteName")).toString();
}

bool FakeStatus::LoggedIn() const
{
    return state_.Value(QStringLiteral("IStatus.LoggedIn")).toBool();
}

int FakeStatus::GlimraBandwidth() const
{
    return state_.Value(QStringLiteral("IStatus.GlimraBandwidth")).toInt();
}

void FakeStatus::SetGlimraBandwidth(int value)
{
    state_.SetValue(QStringLiteral("IStatus.GlimraBandwidth"), value);
    state_.Record({QStringLiteral("IStatus.GlimraBandwidth"), {value}, Caller()});
}

FakeUserData::FakeUserData(FakeState& state, const QDBusConnection& bus, const QString& path, const QString& prefix,
                           QObject* parent)
    : FakeObject(state, bus, path, parent), prefix_(prefix)
{
    new IUnknownAdaptor(this);
    new IUserDataAdaptor(this);
}

QString FakeUserData::Text(const char* name) const
{
    return state_.Value(prefix_ + QLatin1Char('.') + QLatin1String(name)).toString();
}

bool FakeUserData::ReadOnly() const
{
    return state_.Value(prefix_ + QStringLiteral(".ReadOnly")).toBool();
}

int FakeUserData::OnlineStatus() const
{
    return state_.Value(prefix_ + QStringLiteral(".OnlineStatus"), 1).toInt();
}

int FakeUserData::TimeZone() const
{
    return state_.Value(prefix_ + QStringLiteral(".TimeZone")).toInt();
}

FakeContactCenter::FakeContactCenter(FakeState& state, const QDBusConnection& bus, const QString& path,
                                     QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    new IUnknownAdaptor(this);
    new IContactCenterAdaptor(this);
}

bool FakeContactCenter::Member() const
{
    return state_.Value(QStringLiteral("IContactCenter.Member")).toBool();
}

bool FakeContactCenter::Available() const
{
    return state_.Value(QStringLiteral("IContactCenter.Available")).toBool();
}

bool FakeContactCenter::AutomaticAnswer() const
{
    return state_.Value(QStringLiteral("IContactCenter.AutomaticAnswer")).toBool();
}

QString FakeContactCenter::GroupName() const
{
    return state_.Value(QStringLiteral("IContactCenter.GroupName")).toString();
}

QString FakeContactCenter::GroupDescription() const
{
    return state_.Value(QStringLiteral("IContactCenter.GroupDescription")).toString();
}

void FakeContactCenter::ChangeAvailableStatus(bool vAvailable)
{
    Enter(QStringLiteral("IContactCenter.ChangeAvailableStatus"), {vAvailable});
}

FakeCommunicationCenter::FakeCommunicationCenter(FakeState& state, const QDBusConnection& bus, const QString& path,
                                                 QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    new IUnknownAdaptor(this);
    new ICommunicationCenterAdaptor(this);
}

bool FakeCommunicationCenter::Member() const
{
    return state_.Value(QStringLiteral("ICommunicationCenter.Member")).toBool();
}

bool FakeCommunicationCenter::Available() const
{
    return state_.Value(QStringLiteral("ICommunicationCenter.Available")).toBool();
}

int FakeCommunicationCenter::DepartmentCount() const
{
    return state_.Value(QStringLiteral("ICommunicationCenter.DepartmentCount")).toInt();
}

QString FakeCommunicationCenter::GetDepartment(int vIndex, QString& pDescription)
{
    if (!Enter(QStringLiteral("ICommunicationCenter.GetDepartment"), {vIndex})) {
        return {};
    }
    const QVariant name = state_.Value(QStringLiteral("ICommunicationCenter.Department.") + QString::number(vIndex));
    if (!name.isValid()) {
        sendErrorReply(QString::fromLatin1(kFailed), QStringLiteral("no department at that index"));
        return {};
    }
    pDescription = state_.Value(QStringLiteral("ICommunicationCenter.Description.") + QString::number(vIndex)).toString();
    return name.toString();
}

void FakeCommunicationCenter::ChangeAvailableStatus(bool vAvailable)
{
    Enter(QStringLiteral("ICommunicationCenter.ChangeAvailableStatus"), {vAvailable});
}

FakeDepartments::FakeDepartments(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    new IUnknownAdaptor(this);
    new IDepartmentsAdaptor(this);
}

int FakeDepartments::Count() const
{
    return state_.Value(QStringLiteral("IDepartments.Count")).toInt();
}

QDBusObjectPath FakeDepartments::GetDepartment(int vIndex)
{
    return HandOut(QStringLiteral("IDepartments.GetDepartment"), [this, vIndex]() -> FakeObject* {
        const QString key = QStringLiteral("IDepartment.%1.DepartmentID").arg(vIndex);
        if (!state_.Value(key).isValid()) {
            return nullptr;
        }
        FakeDepartment* department = nullptr;
        return MakeOnce(department, state_, bus_, Path() + QStringLiteral("/Department/%1").arg(++made_), vIndex,
                        parent());
    }, {vIndex});
}

FakeDepartment::FakeDepartment(FakeState& state, const QDBusConnection& bus, const QString& path, int index,
                               QObject* parent)
    : FakeObject(state, bus, path, parent), index_(index)
{
    new IUnknownAdaptor(this);
    new IDepartmentAdaptor(this);
}

QVariant FakeDepartment::Field(const char* name) const
{
    return state_.Value(QStringLiteral("IDepartment.%1.").arg(index_) + QLatin1String(name));
}

int FakeDepartment::DepartmentID() const
{
    return Field("DepartmentID").toInt();
}

QString FakeDepartment::Caption() const
{
    return Field("Caption").toString();
}

QString FakeDepartment::Description() const
{
    return Field("Description").toString();
}

int FakeDepartment::Count() const
{
    return Field("Count").toInt();
}

bool FakeDepartment::Sort(int vSortType)
{
    Enter(QStringLiteral("IDepartment.Sort"), {vSortType});
    return false;
}

bool FakeDepartment::Refresh()
{
    Enter(QStringLiteral("IDepartment.Refresh"));
    return false;
}

QDBusObjectPath FakeDepartment::GetUser(int vIndex)
{
    return HandOut(QStringLiteral("IDepartment.GetUser"), [this, vIndex] {
        const QString prefix = QStringLiteral("IDepartment.%1.User.%2").arg(index_).arg(vIndex);
        return ListedUser(users_[vIndex], state_, bus_, Path() + QStringLiteral("/User/%1").arg(vIndex), prefix,
                          parent());
    }, {vIndex});
}

FakeOptions::FakeOptions(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    new IUnknownAdaptor(this);
    new IOptionsAdaptor(this);
}

double FakeOptions::Number(const char* name) const
{
    return state_.Value(QStringLiteral("IOptions.") + QLatin1String(name)).toDouble();
}

QString FakeOptions::ConferencingDeviceIPAddress() const
{
    return state_.Value(QStringLiteral("IOptions.ConferencingDeviceIPAddress")).toString();
}

bool FakeOptions::ApplyChanges()
{
    return Enter(QStringLiteral("IOptions.ApplyChanges"));
}

}  // namespace testengine
