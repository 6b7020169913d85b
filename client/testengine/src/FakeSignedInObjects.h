/*
 * Plays the objects a signed-in user works with over D-Bus, backed by one FakeState instead of a
 * server. The classes keep almost no data of their own: a getter builds a key from an interface
 * name or prefix, plus an index for listed things, and looks it up in the state. Methods that lead
 * to another object return its bus path, so a client goes from the status to the user and the two
 * centers, or from the departments to one department and its members. Setters go through a Write
 * helper under the same names the getters use, which is why a kept write shows in the next read.
 */
#pragma once

#include <QDBusObjectPath>
#include <QString>

#include <map>

#include "FakeObjects.h"

namespace testengine {

// FakeStatus holds these only as pointers, so their names are enough here and the definitions can
// follow below.
class FakeUserData;
class FakeContactCenter;
class FakeCommunicationCenter;

// The status of a signed-in user, made once per home connection. Its values
// are read from the state as "IStatus.<Name>"; its user, contact center and
// communication center are made once, on their first get.
class FakeStatus : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(QString Gatekeeper READ Gatekeeper)
    Q_PROPERTY(QString SiteName READ SiteName)
    Q_PROPERTY(bool LoggedIn READ LoggedIn)
    Q_PROPERTY(int EstimatedBandwidth READ EstimatedBandwidth)
    Q_PROPERTY(int GlimraBandwidth READ GlimraBandwidth WRITE SetGlimraBandwidth)
public:
    FakeStatus(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent);

    // These return where the object is on the bus, not the object itself; the client makes its
    // further calls on that path.
    QDBusObjectPath ContactCenter();
    QDBusObjectPath CommunicationCenter();
    QDBusObjectPath User();

    QString Gatekeeper() const;
    QString SiteName() const;
    bool LoggedIn() const;
    // Fixed at 0 and not looked up, so setting "IStatus.EstimatedBandwidth" in the state has no
    // effect on this property.
    int EstimatedBandwidth() const { return 0; }
    int GlimraBandwidth() const;
    // The one property of the status that a client can write; the others are declared without
    // WRITE and change only through the state.
    void SetGlimraBandwidth(int value);

private:
    // Null until the first get makes the object. The class declares no destructor that would
    // delete the three, so their lifetime must come from the QObject parent they are given.
    FakeUserData* m_User = nullptr;
    FakeContactCenter* m_ContactCenter = nullptr;
    FakeCommunicationCenter* m_CommunicationCenter = nullptr;
};

// A user's profile; its values are read from the state as "<prefix>.<Name>"
// ("IUserData.FirstName" for the signed-in user).
class FakeUserData : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(QString UserID READ UserID)
    Q_PROPERTY(QString FirstName READ FirstName WRITE SetFirstName)
    Q_PROPERTY(QString LastName READ LastName WRITE SetLastName)
    Q_PROPERTY(QString Address READ Address WRITE SetAddress)
    Q_PROPERTY(QString Zip READ Zip WRITE SetZip)
    Q_PROPERTY(QString City READ City WRITE SetCity)
    Q_PROPERTY(QString State READ State WRITE SetState)
    Q_PROPERTY(QString Country READ Country WRITE SetCountry)
    Q_PROPERTY(QString BusinessPhone READ BusinessPhone WRITE SetBusinessPhone)
    Q_PROPERTY(QString HomePhone READ HomePhone WRITE SetHomePhone)
    Q_PROPERTY(QString CellPhone READ CellPhone WRITE SetCellPhone)
    Q_PROPERTY(QString Fax READ Fax WRITE SetFax)
    Q_PROPERTY(QString EMail1 READ EMail1 WRITE SetEMail1)
    Q_PROPERTY(QString EMail2 READ EMail2 WRITE SetEMail2)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
    Q_PROPERTY(bool ReadOnly READ ReadOnly)
    Q_PROPERTY(int OnlineStatus READ OnlineStatus)
    Q_PROPERTY(QString BusySignalMessage READ BusySignalMessage WRITE SetBusySignalMessage)
    Q_PROPERTY(QString NoAnswerMessage READ NoAnswerMessage WRITE SetNoAnswerMessage)
    Q_PROPERTY(int TimeZone READ TimeZone WRITE SetTimeZone)
public:
    // The prefix decides whose profile this is: the same class serves the signed-in user and the
    // members of a department. It is separate from the path, which only says where the object is
    // found on the bus.
    FakeUserData(FakeState& state, const QDBusConnection& bus, const QString& path, const QString& prefix,
                 QObject* parent);

    // Has no setter: this is the identity of the entry, and ListedUser takes a missing
    // "<prefix>.UserID" to mean that there is no such user.
    QString UserID() const { return Text("UserID"); }
    QString FirstName() const { return Text("FirstName"); }
    QString LastName() const { return Text("LastName"); }
    QString Address() const { return Text("Address"); }
    QString Zip() const { return Text("Zip"); }
    QString City() const { return Text("City"); }
    QString State() const { return Text("State"); }
    QString Country() const { return Text("Country"); }
    QString BusinessPhone() const { return Text("BusinessPhone"); }
    QString HomePhone() const { return Text("HomePhone"); }
    QString CellPhone() const { return Text("CellPhone"); }
    QString Fax() const { return Text("Fax"); }
    QString EMail1() const { return Text("EMail1"); }
    QString EMail2() const { return Text("EMail2"); }
    QString Description() const { return Text("Description"); }
    // Not text, so this and the other bool and int getters do not go through Text and are defined
    // outside the class.
    bool ReadOnly() const;
    int OnlineStatus() const;
    QString BusySignalMessage() const { return Text("BusySignalMessage"); }
    QString NoAnswerMessage() const { return Text("NoAnswerMessage"); }
    int TimeZone() const;
    // Writes are recorded as calls "<prefix>.<Name>" and kept unless they fail
    // (as asked, or on a read-only entry).
    void SetFirstName(const QString& value) { Write("FirstName", value); }
    // The name must be spelled exactly as in the getter, since both form the key from it. With the
    // prefix "IUserData", this records "IUserData.LastName" and LastName() reads that key; a
    // misspelled name would compile and the write would never be read back.
    void SetLastName(const QString& value) { Write("LastName", value); }
    void SetAddress(const QString& value) { Write("Address", value); }
    void SetZip(const QString& value) { Write("Zip", value); }
    void SetCity(const QString& value) { Write("City", value); }
    void SetState(const QString& value) { Write("State", value); }
    void SetCountry(const QString& value) { Write("Country", value); }
    void SetBusinessPhone(const QString& value) { Write("BusinessPhone", value); }
    void SetHomePhone(const QString& value) { Write("HomePhone", value); }
    void SetCellPhone(const QString& value) { Write("CellPhone", value); }
    void SetFax(const QString& value) { Write("Fax", value); }
    void SetEMail1(const QString& value) { Write("EMail1", value); }
    void SetEMail2(const QString& value) { Write("EMail2", value); }
    void SetDescription(const QString& value) { Write("Description", value); }
    void SetBusySignalMessage(const QString& value) { Write("BusySignalMessage", value); }
    void SetNoAnswerMessage(const QString& value) { Write("NoAnswerMessage", value); }
    // The number travels as an int inside the QVariant, and TimeZone() returns it as an int too.
    void SetTimeZone(int value) { Write("TimeZone", value); }

private:
    // Joins the prefix and the name with a dot: "IDepartment.2.User.0" and "City" give
    // "IDepartment.2.User.0.City".
    QString Text(const char* name) const;
    // Takes a QVariant so that the text setters and SetTimeZone share one way of recording,
    // failing and keeping. It returns nothing, so a caller in C++ learns of a failed write only by
    // reading the value again.
    void Write(const char* name, const QVariant& value);

    // Held without the final dot. Two objects with the same prefix and state show the same values,
    // whatever their paths.
    QString m_Prefix;
};

// A user of a list whose values are "<prefix>.<Name>", made once into `slot`;
// none while "<prefix>.UserID" is not set.
FakeUserData* ListedUser(FakeUserData*& slot, FakeState& state, const QDBusConnection& bus, const QString& path,
                         const QString& prefix, QObject* parent);

// Values "IContactCenter.<Name>".
class FakeContactCenter : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(bool Member READ Member)
    Q_PROPERTY(bool Available READ Available)
    Q_PROPERTY(bool AutomaticAnswer READ AutomaticAnswer)
    Q_PROPERTY(QString GroupName READ GroupName)
    Q_PROPERTY(QString GroupDescription READ GroupDescription)
public:
    // Takes no prefix: the keys are fixed, so one state describes one contact center.
    FakeContactCenter(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent);

    bool Member() const;
    bool Available() const;
    bool AutomaticAnswer() const;
    QString GroupName() const;
    QString GroupDescription() const;
    // Available is declared without WRITE, so a client asks for a change by this call and not by
    // setting the property.
    void ChangeAvailableStatus(bool vAvailable);
};

// Values "ICommunicationCenter.<Name>"; the name of department i is
// "ICommunicationCenter.Department.<i>", and GetDepartment fails with E_FAIL
// for a department without one.
class FakeCommunicationCenter : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(bool Member READ Member)
    Q_PROPERTY(bool Available READ Available)
    Q_PROPERTY(int DepartmentCount READ DepartmentCount)
public:
    FakeCommunicationCenter(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent);

    bool Member() const;
    bool Available() const;
    int DepartmentCount() const;
    // Gives two results: the returned string and pDescription. Qt D-Bus treats a non-const
    // reference parameter as a further output argument, so it must stay a reference and must not
    // become const.
    QString GetDepartment(int vIndex, QString& pDescription);
    void ChangeAvailableStatus(bool vAvailable);
};

// The user's departments: "IDepartments.Count"; department i exists when
// "IDepartment.<i>.DepartmentID" is set, whatever Count says.
class FakeDepartments : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    FakeDepartments(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent);

    int Count() const;
    // The index is checked against the department's own key and not against Count, so a test can
    // let the two disagree. With Count 1 and "IDepartment.4.DepartmentID" set, index 4 still gives
    // a department.
    QDBusObjectPath GetDepartment(int vIndex);

private:
    // Belongs to this object and not to the state, so another FakeDepartments starts from 0 again.
    int m_Made = 0;
};

// One department handed out by GetDepartment: "IDepartment.<i>.<Name>"; its
// member j exists while "IDepartment.<i>.User.<j>.UserID" is set.
class FakeDepartment : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(int DepartmentID READ DepartmentID)
    Q_PROPERTY(QString Caption READ Caption)
    Q_PROPERTY(QString Description READ Description)
    Q_PROPERTY(int Count READ Count)
public:
    // The index selects the keys and the path only the place on the bus: index 2 reads
    // "IDepartment.2.Caption" wherever the object is registered.
    FakeDepartment(FakeState& state, const QDBusConnection& bus, const QString& path, int index, QObject* parent);

    int DepartmentID() const;
    QString Caption() const;
    QString Description() const;
    int Count() const;
    bool Sort(int vSortType);
    bool Refresh();
    // A member is looked up below this department, so member 0 of department 2 has the prefix
    // "IDepartment.2.User.0" and is a different entry from member 0 of department 3, even when
    // both have the same UserID.
    QDBusObjectPath GetUser(int vIndex);

private:
    // Returns the raw QVariant because the fields differ in type; the getter that asks converts it
    // to an int or a string.
    QVariant Field(const char* name) const;

    int m_Index;
    // Members by their index, which may have gaps. ListedUser fills a slot through a reference,
    // and the entries of a std::map stay where they are when others are added; in a vector that
    // grows, such a reference would dangle.
    std::map<int, FakeUserData*> m_Users;
};

// The user's options: "IOptions.<Name>". GetConferencingDevice hands out a
// new snapshot of device n when "IConferencingDevice.<n>.Name" is set, else
// fails with E_FAIL; GetRingTone one of tone i when "IRingToneData.<i>.ID" is
// set, else no object (FakeOptionsObjects.h).
class FakeOptions : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(double LastAddressBookRefresh READ LastAddressBookRefresh)
    Q_PROPERTY(double LastInboxRefresh READ LastInboxRefresh)
    Q_PROPERTY(int AddressBookRefreshFrequency READ AddressBookRefreshFrequency WRITE SetAddressBookRefreshFrequency)
    Q_PROPERTY(int InboxRefreshFrequency READ InboxRefreshFrequency WRITE SetInboxRefreshFrequency)
    Q_PROPERTY(int ConferencingDevice READ ConferencingDevice WRITE SetConferencingDevice)
    Q_PROPERTY(double LastContactCenterGroupsRefresh READ LastContactCenterGroupsRefresh)
    Q_PROPERTY(int ContactCenterGroupsRefreshFrequency READ ContactCenterGroupsRefreshFrequency WRITE SetContactCenterGroupsRefreshFrequency)
    Q_PROPERTY(QString ConferencingDeviceIPAddress READ ConferencingDeviceIPAddress WRITE SetConferencingDeviceIPAddress)
    Q_PROPERTY(int RingToneCount READ RingToneCount)
    Q_PROPERTY(int RingTone READ RingTone WRITE SetRingTone)
    Q_PROPERTY(int ConnectionSpeed READ ConnectionSpeed WRITE SetConnectionSpeed)
public:
    FakeOptions(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent);

    double LastAddressBookRefresh() const { return Number("LastAddressBookRefresh"); }
    double LastInboxRefresh() const { return Number("LastInboxRefresh"); }
    // The cast drops any fraction, so a state value of 2.9 reads as 2. A value outside the range
    // of int must not be set, as converting it is undefined.
    int AddressBookRefreshFrequency() const { return static_cast<int>(Number("AddressBookRefreshFrequency")); }
    int InboxRefreshFrequency() const { return static_cast<int>(Number("InboxRefreshFrequency")); }
    int ConferencingDevice() const { return static_cast<int>(Number("ConferencingDevice")); }
    double LastContactCenterGroupsRefresh() const { return Number("LastContactCenterGroupsRefresh"); }
    int ContactCenterGroupsRefreshFrequency() const
    {
        return static_cast<int>(Number("ContactCenterGroupsRefreshFrequency"));
    }
    // The one text among the options, so it cannot use Number.
    QString ConferencingDeviceIPAddress() const;
    int RingToneCount() const { return static_cast<int>(Number("RingToneCount")); }
    int RingTone() const { return static_cast<int>(Number("RingTone")); }
    int ConnectionSpeed() const { return static_cast<int>(Number("ConnectionSpeed")); }
    // Each successful call makes another object, unlike the members of a department, which are
    // made once. A client that wants later values has to ask again.
    QDBusObjectPath GetConferencingDevice(int vDevice);
    // The setters below already keep their values, so the getters show a write before this is
    // called.
    bool ApplyChanges();
    // A missing tone is an answer without an object and not an error, so a caller has to look at
    // the result, where a missing device is told by the failed call.
    QDBusObjectPath GetRingTone(int vRingTone);
    // Writes are recorded as calls "IOptions.<Name>" and kept unless they fail.
    void SetAddressBookRefreshFrequency(int value) { Write("AddressBookRefreshFrequency", value); }
    // Setting 15 records the call "IOptions.InboxRefreshFrequency"; when it is kept, Number
    // returns 15.0 and the getter casts it back to 15.
    void SetInboxRefreshFrequency(int value) { Write("InboxRefreshFrequency", value); }
    void SetConferencingDevice(int value) { Write("ConferencingDevice", value); }
    void SetContactCenterGroupsRefreshFrequency(int value) { Write("ContactCenterGroupsRefreshFrequency", value); }
    void SetConferencingDeviceIPAddress(const QString& value) { Write("ConferencingDeviceIPAddress", value); }
    void SetRingTone(int value) { Write("RingTone", value); }
    void SetConnectionSpeed(int value) { Write("ConnectionSpeed", value); }

private:
    // A double serves both kinds of option: the refresh times keep their fractions, and a 32-bit
    // int fits in it exactly, so the casts in the getters lose nothing of a whole number.
    double Number(const char* name) const;
    // Both int and text values come here as a QVariant, so recording and failing work alike for
    // all the setters.
    void Write(const char* name, const QVariant& value);
    int m_Made = 0;
};

}  // namespace testengine
