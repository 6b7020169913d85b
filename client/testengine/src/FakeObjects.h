#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

#include "orvane/testengine/FakeState.h"

namespace testengine {

class FakeHomeConnection;
class FakeStatus;
class FakeDepartments;
class FakeOptions;
class FakePublicAddressBook;
class FakeInbox;
class FakeContactCenterGroups;
class FakeConferenceManager;

// Base of the fake engine's objects: one bus path, IUnknown.Release, and the
// counting of the references each caller holds. Every member records its call
// and first does what the test asked of it (an error, "no object", a stall).
// Objects live on the fake engine's thread.
class FakeObject : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    FakeObject(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent);

    const QString& Path() const { return m_Path; }
    // Puts the object on the bus with the adaptors made for it.
    bool Register();

    void Release();

protected:
    // Records the call; false when the member must not answer normally (an
    // error was sent, or the call is left without an answer).
    bool Enter(const QString& member, const QVariantList& arguments = {});
    // The same, with the failure that struck the call, if any.
    bool Enter(const QString& member, const QVariantList& arguments, FakeFailure& failed);
    // An object getter: the object that `make` returns (made once by the
    // caller's code), with one reference for the caller; "/" for no object.
    QDBusObjectPath HandOut(const QString& member, const std::function<FakeObject*()>& make,
                            const QVariantList& arguments = {});
    QString Caller() const;

    FakeState& m_State;
    QDBusConnection m_Bus;

private:
    QString m_Path;
    // Calls left without an answer; they go unanswered with the object.
    QList<QDBusMessage> m_Stalled;
};

// Puts a new object on the bus; deletes it and gives none when that failed.
FakeObject* Registered(FakeObject* object);

// Makes the object of `slot` once and puts it on the bus; none when that failed.
template <class T, class... A>
T* MakeOnce(T*& slot, A&&... arguments)
{
    if (slot == nullptr) {
        slot = static_cast<T*>(Registered(new T(std::forward<A>(arguments)...)));
    }
    return slot;
}

// The class objects at the engine's root path.
class FakeFactory : public FakeObject {
    Q_OBJECT
public:
    FakeFactory(FakeState& state, const QDBusConnection& bus, QObject* parent);

    QDBusObjectPath CreateInstance(const QString& progId);
    void LockServer(bool lock);

    // Root objects made so far.
    QStringList RootPaths() const { return m_Roots; }

private:
    FakeObject* MakeMediaMixer();
    // A credentials object with the next handle.
    FakeObject* MakeSecuredOptions();

    int m_NextId = 1;
    int m_NextMixer = 1;
    QStringList m_Roots;
};

// A root object. Its values are read from the state as "ICorvex.<Name>".
class FakeCorvex : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(QString HelpFile READ HelpFile)
    Q_PROPERTY(QString Version READ Version)
    Q_PROPERTY(bool IsUpgradeAvailable READ IsUpgradeAvailable)
    Q_PROPERTY(bool IsUpgradeMandatory READ IsUpgradeMandatory)
    Q_PROPERTY(QString AvailableVersion READ AvailableVersion)
public:
    FakeCorvex(FakeState& state, const QDBusConnection& bus, const QString& path, int id, QObject* parent);

    QDBusObjectPath PublicAddressBook();
    QDBusObjectPath PrivateAddressBook() { return HandOut(QStringLiteral("ICorvex.PrivateAddressBook"), nullptr); }
    QDBusObjectPath Departments();
    QDBusObjectPath Inbox();
    QDBusObjectPath Scheduler() { return HandOut(QStringLiteral("ICorvex.Scheduler"), nullptr); }
    QDBusObjectPath HomeConnection();
    QDBusObjectPath OutgoingConnection() { return HandOut(QStringLiteral("ICorvex.OutgoingConnection"), nullptr); }
    QDBusObjectPath Options();
    QDBusObjectPath ContactCenterGroups();
    QDBusObjectPath ConferenceManager();
    bool StartRenewick();

    QString HelpFile() const;
    QString Version() const;
    bool IsUpgradeAvailable() const;
    bool IsUpgradeMandatory() const;
    QString AvailableVersion() const;

private:
    int m_Id;
    FakeHomeConnection* m_HomeConnection = nullptr;
    FakeDepartments* m_Departments = nullptr;
    FakeOptions* m_Options = nullptr;
    // The books and the conference manager (FakeCommandObjects.h).
    FakePublicAddressBook* m_PublicAddressBook = nullptr;
    FakeInbox* m_Inbox = nullptr;
    FakeContactCenterGroups* m_ContactCenterGroups = nullptr;
    FakeConferenceManager* m_ConferenceManager = nullptr;
};

// A root object's home connection; its flags are kept as "IHomeConnection.<Name>"
// and every write is recorded as a call of that name.
class FakeHomeConnection : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(bool UIReady READ UIReady WRITE SetUIReady)
    Q_PROPERTY(bool Busy READ Busy WRITE SetBusy)
public:
    FakeHomeConnection(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent);

    QDBusObjectPath Status();
    bool LogIn(const QDBusObjectPath& pOptions);
    void LogOut();
    void ChangePassword(const QDBusObjectPath& pOptions);

    bool UIReady() const;
    void SetUIReady(bool value);
    bool Busy() const;
    void SetBusy(bool value);

private:
    void WriteFlag(const QString& member, bool value);

    FakeStatus* m_Status = nullptr;
};

}  // namespace testengine
