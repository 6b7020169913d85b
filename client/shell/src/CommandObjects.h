#pragma once

#include <QDBusAbstractInterface>
#include <QDBusObjectPath>
#include <QDBusPendingReply>

#include "engine/EngineConnection.h"

// The engine objects that the main window's commands and the tray menu reach,
// as far as they use them: the conference manager's line requests, the
// application-sharing object, and the books that refresh themselves.
namespace orvane::commands {

inline constexpr char kConferenceManager[] = "com.velmora.CorvexAPI.IConferenceManager";
inline constexpr char kApplicationSharing[] = "com.velmora.CorvexAPI.IApplicationSharing";
inline constexpr char kPublicAddressBook[] = "com.velmora.CorvexAPI.IPublicAddressBook";
inline constexpr char kContactCenterGroups[] = "com.velmora.CorvexAPI.IContactCenterGroups";
inline constexpr char kInbox[] = "com.velmora.CorvexAPI.IInbox";

// EGlimraStatus values of a client that shares its screen.
inline constexpr int kASCapturing = 2;
inline constexpr int kASCapturingAllowControl = 3;

class ConferenceManager : public QDBusAbstractInterface {
public:
    static const char* staticInterfaceName() { return kConferenceManager; }
    ConferenceManager(const QString& service, const QString& path, const QDBusConnection& bus, QObject* parent = nullptr)
        : QDBusAbstractInterface(service, path, kConferenceManager, bus, parent)
    {
    }
    QDBusPendingReply<> HangUp(int vLine) { return asyncCall(QStringLiteral("HangUp"), vLine); }
    QDBusPendingReply<> HoldOn(int vLine) { return asyncCall(QStringLiteral("HoldOn"), vLine); }
    QDBusPendingReply<> ReturnFromHold() { return asyncCall(QStringLiteral("ReturnFromHold")); }
    QDBusPendingReply<QDBusObjectPath> Glimra() { return asyncCall(QStringLiteral("Glimra")); }
};

class ApplicationSharing : public QDBusAbstractInterface {
public:
    static const char* staticInterfaceName() { return kApplicationSharing; }
    ApplicationSharing(const QString& service, const QString& path, const QDBusConnection& bus, QObject* parent = nullptr)
        : QDBusAbstractInterface(service, path, kApplicationSharing, bus, parent)
    {
    }
    QDBusPendingReply<> Stop() { return asyncCall(QStringLiteral("Stop")); }
    QDBusPendingReply<bool> AllowControl(bool vAllow) { return asyncCall(QStringLiteral("AllowControl"), vAllow); }
};

// An object whose only member used here is Refresh.
template <const char* Interface>
class Refreshable : public QDBusAbstractInterface {
public:
    static const char* staticInterfaceName() { return Interface; }
    Refreshable(const QString& service, const QString& path, const QDBusConnection& bus, QObject* parent = nullptr)
        : QDBusAbstractInterface(service, path, Interface, bus, parent)
    {
    }
    QDBusPendingReply<bool> Refresh() { return asyncCall(QStringLiteral("Refresh")); }
};

using PublicAddressBook = Refreshable<kPublicAddressBook>;
using ContactCenterGroups = Refreshable<kContactCenterGroups>;
using Inbox = Refreshable<kInbox>;

inline engine::EngineRef<ConferenceManager> ConferenceManagerOf(const engine::EngineRef<corvexapi::ICorvex>& root)
{
    return root.Object<ConferenceManager>(&corvexapi::ICorvex::ConferenceManager);
}

// Asks a book of the root object to refresh itself; the outcome is an event.
template <class Book>
void RefreshBook(const engine::EngineRef<corvexapi::ICorvex>& root,
                 QDBusPendingReply<QDBusObjectPath> (corvexapi::ICorvex::*getter)())
{
    root.Object<Book>(getter).TryCall(&Book::Refresh);
}

}  // namespace orvane::commands
