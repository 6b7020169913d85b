/*
 * Builds the objects a client reaches once signed in: status, user data, contact and communication
 * centers, departments and options. Getters go through HandOut, and most keep the object they made
 * in a member slot by way of MakeOnce. The objects hold little themselves: their properties are
 * read from the shared state at each access, so a test can change a value while a client holds the
 * object. Lists are groups of numbered keys, where one key tells whether an entry exists. Commands
 * are mainly recorded and do not change the state.
 */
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
    // The UserID key decides whether the entry exists. It is tested on each call, so an entry
    // whose key is gone gives no object even if the slot is already filled.
    if (!state.Value(prefix + QLatin1String(".UserID")).isValid()) {
        return nullptr;
    }
    return MakeOnce(slot, state, bus, path, prefix, parent);
}

// The getters of the existing objects that hand out these.

QDBusObjectPath FakeHomeConnection::Status()
{
    // Defined here because FakeObjects.h only forward-declares FakeStatus, while MakeOnce needs
    // the full type to construct it.
    return HandOut(QStringLiteral("IHomeConnection.Status"), [this]() -> FakeObject* {
        // The path extends that of the owner, as in
        // /com/velmora/CorvexAPI/HomeConnection/1/Status, so each home connection has its own
        // status object.
        return MakeOnce(m_Status, m_State, m_Bus, Child(Path(), "Status"), parent());
    });
}

QDBusObjectPath FakeCorvex::Departments()
{
    return HandOut(QStringLiteral("ICorvex.Departments"), [this]() -> FakeObject* {
        // If registering fails the slot stays null, so the next call tries again under the same
        // path.
        return MakeOnce(m_Departments, m_State, m_Bus, Child(Path(), "Departments"), parent());
    });
}

QDBusObjectPath FakeCorvex::Options()
{
    return HandOut(QStringLiteral("ICorvex.Options"), [this]() -> FakeObject* {
        return MakeOnce(m_Options, m_State, m_Bus, Child(Path(), "Options"), parent());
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
        return MakeOnce(m_ContactCenter, m_State, m_Bus, Child(Path(), "ContactCenter"), parent());
    });
}

QDBusObjectPath FakeStatus::CommunicationCenter()
{
    return HandOut(QStringLiteral("IStatus.CommunicationCenter"), [this]() -> FakeObject* {
        return MakeOnce(m_CommunicationCenter, m_State, m_Bus, Child(Path(), "CommunicationCenter"), parent());
    });
}

QDBusObjectPath FakeStatus::User()
{
    return HandOut(QStringLiteral("IStatus.User"), [this]() -> FakeObject* {
        // The "IUserData" prefix makes this the signed-in user. Unlike ListedUser there is no test
        // for a UserID, so the object is made even when the state holds no user values.
        return MakeOnce(m_User, m_State, m_Bus, Child(Path(), "User"), QStringLiteral("IUserData"), parent());
    });
}

QString FakeStatus::Gatekeeper() const
{
    return m_State.Value(QStringLiteral("IStatus.Gatekeeper")).toString();
}

QString FakeStatus::SiteName() const
{
    return m_State.Value(QStringLiteral("IStatus.SiteName")).toString();
}

bool FakeStatus::LoggedIn() const
{
    return m_State.Value(QStringLiteral("IStatus.LoggedIn")).toBool();
}

int FakeStatus::GlimraBandwidth() const
{
    return m_State.Value(QStringLiteral("IStatus.GlimraBandwidth")).toInt();
}

void FakeStatus::SetGlimraBandwidth(int value)
{
    // Written without Enter: the value is stored and recorded even when the test has set a failure
    // for this name.
    m_State.SetValue(QStringLiteral("IStatus.GlimraBandwidth"), value);
    m_State.Record({QStringLiteral("IStatus.GlimraBandwidth"), {value}, Caller()});
}

// The prefix is the only difference between the signed-in user and a directory entry; reads and
// writes put it before the property name.
FakeUserData::FakeUserData(FakeState& state, const QDBusConnection& bus, const QString& path, const QString& prefix,
                           QObject* parent)
    : FakeObject(state, bus, path, parent), m_Prefix(prefix)
{
    new IUnknownAdaptor(this);
    new IUserDataAdaptor(this);
}

QString FakeUserData::Text(const char* name) const
{
    // With the prefix "IDepartment.1.User.2", Text("Caption") reads
    // "IDepartment.1.User.2.Caption". An unset value gives an empty string.
    return m_State.Value(m_Prefix + QLatin1Char('.') + QLatin1String(name)).toString();
}

bool FakeUserData::ReadOnly() const
{
    // A user with no ReadOnly value counts as writable. Write asks this on each call, so a test
    // can switch it at any time.
    return m_State.Value(m_Prefix + QStringLiteral(".ReadOnly")).toBool();
}

int FakeUserData::OnlineStatus() const
{
    // Falls back to 1 rather than 0 when the test has set no status.
    return m_State.Value(m_Prefix + QStringLiteral(".OnlineStatus"), 1).toInt();
}

int FakeUserData::TimeZone() const
{
    return m_State.Value(m_Prefix + QStringLiteral(".TimeZone")).toInt();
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
    return m_State.Value(QStringLiteral("IContactCenter.Member")).toBool();
}

bool FakeContactCenter::Available() const
{
    return m_State.Value(QStringLiteral("IContactCenter.Available")).toBool();
}

bool FakeContactCenter::AutomaticAnswer() const
{
    return m_State.Value(QStringLiteral("IContactCenter.AutomaticAnswer")).toBool();
}

QString FakeContactCenter::GroupName() const
{
    return m_State.Value(QStringLiteral("IContactCenter.GroupName")).toString();
}

QString FakeContactCenter::GroupDescription() const
{
    return m_State.Value(QStringLiteral("IContactCenter.GroupDescription")).toString();
}

void FakeContactCenter::ChangeAvailableStatus(bool vAvailable)
{
    // Only recorded: Available keeps its value until the test changes "IContactCenter.Available"
    // itself.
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
    return m_State.Value(QStringLiteral("ICommunicationCenter.Member")).toBool();
}

bool FakeCommunicationCenter::Available() const
{
    return m_State.Value(QStringLiteral("ICommunicationCenter.Available")).toBool();
}

int FakeCommunicationCenter::DepartmentCount() const
{
    // A value of its own, not a count of the Department keys; the test has to keep the two in
    // step.
    return m_State.Value(QStringLiteral("ICommunicationCenter.DepartmentCount")).toInt();
}

QString FakeCommunicationCenter::GetDepartment(int vIndex, QString& pDescription)
{
    // When refused, the empty name is not sent, since Enter has already replied with an error or
    // left the call unanswered.
    if (!Enter(QStringLiteral("ICommunicationCenter.GetDepartment"), {vIndex})) {
        return {};
    }
    const QVariant name = m_State.Value(QStringLiteral("ICommunicationCenter.Department.") + QString::number(vIndex));
    // The name key decides whether the index exists; DepartmentCount is not consulted.
    if (!name.isValid()) {
        sendErrorReply(QString::fromLatin1(kFailed), QStringLiteral("no department at that index"));
        return {};
    }
    // A missing description is no error: the client gets the name with an empty description.
    pDescription = m_State.Value(QStringLiteral("ICommunicationCenter.Description.") + QString::number(vIndex)).toString();
    return name.toString();
}

void FakeCommunicationCenter::ChangeAvailableStatus(bool vAvailable)
{
    // As with the contact center, the request is recorded and Available stays as the test set it.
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
    // Set by the test apart from the entries; GetDepartment does not compare its index with it.
    return m_State.Value(QStringLiteral("IDepartments.Count")).toInt();
}

QDBusObjectPath FakeDepartments::GetDepartment(int vIndex)
{
    return HandOut(QStringLiteral("IDepartments.GetDepartment"), [this, vIndex]() -> FakeObject* {
        // Index 0 exists when "IDepartment.0.DepartmentID" has a value.
        const QString key = QStringLiteral("IDepartment.%1.DepartmentID").arg(vIndex);
        if (!m_State.Value(key).isValid()) {
            return nullptr;
        }
        // A local slot starts out null, so MakeOnce makes a new object on every call. Asking twice
        // for index 0 gives two paths, with numbers from m_Made, that read the same values.
        FakeDepartment* department = nullptr;
        return MakeOnce(department, m_State, m_Bus, Path() + QStringLiteral("/Department/%1").arg(++m_Made), vIndex,
                        parent());
    }, {vIndex});
}

FakeDepartment::FakeDepartment(FakeState& state, const QDBusConnection& bus, const QString& path, int index,
                               QObject* parent)
    : FakeObject(state, bus, path, parent), m_Index(index)
{
    new IUnknownAdaptor(this);
    new IDepartmentAdaptor(this);
}

QVariant FakeDepartment::Field(const char* name) const
{
    // For index 2, Field("Caption") reads "IDepartment.2.Caption". The index is fixed when the
    // object is made, but the value is read anew each time.
    return m_State.Value(QStringLiteral("IDepartment.%1.").arg(m_Index) + QLatin1String(name));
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
    // The answer is false whatever the sort type, and the order of the users does not change.
    return false;
}

bool FakeDepartment::Refresh()
{
    Enter(QStringLiteral("IDepartment.Refresh"));
    // Nothing needs reloading, since Field reads the state on each access; the call is recorded
    // and answered with false.
    return false;
}

QDBusObjectPath FakeDepartment::GetUser(int vIndex)
{
    return HandOut(QStringLiteral("IDepartment.GetUser"), [this, vIndex] {
        // User 2 of department 1 has the prefix "IDepartment.1.User.2" and exists when
        // "IDepartment.1.User.2.UserID" is set.
        const QString prefix = QStringLiteral("IDepartment.%1.User.%2").arg(m_Index).arg(vIndex);
        // The slot in m_Users makes repeated calls for an index give the same object. It belongs
        // to this department object, so another object for the same department makes its own
        // users, which read the same keys.
        return ListedUser(m_Users[vIndex], m_State, m_Bus, Path() + QStringLiteral("/User/%1").arg(vIndex), prefix,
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
    // An unset or non-numeric option reads as 0.
    return m_State.Value(QStringLiteral("IOptions.") + QLatin1String(name)).toDouble();
}

QString FakeOptions::ConferencingDeviceIPAddress() const
{
    return m_State.Value(QStringLiteral("IOptions.ConferencingDeviceIPAddress")).toString();
}

bool FakeOptions::ApplyChanges()
{
    // Write has already put each accepted value into the state, so there is nothing left to apply.
    // The result is true unless the test made the call fail or stall.
    return Enter(QStringLiteral("IOptions.ApplyChanges"));
}

}  // namespace testengine
