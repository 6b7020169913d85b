#pragma once

#include <QDBusObjectPath>
#include <QDBusPendingReply>

#include "orvane/engine/EngineConnection.h"

// The engine objects that the main window's commands and the tray menu reach:
// the conference manager's line requests, the application-sharing object, and
// the books that refresh themselves.
namespace orvane::commands {

using ConferenceManager = corvexapi::IConferenceManager;
using ApplicationSharing = corvexapi::IApplicationSharing;
using PublicAddressBook = corvexapi::IPublicAddressBook;
using ContactCenterGroups = corvexapi::IContactCenterGroups;
using Inbox = corvexapi::IInbox;

// EGlimraStatus values of a client that shares its screen.
inline constexpr int kASCapturing = 2;
inline constexpr int kASCapturingAllowControl = 3;

inline engine::EngineRef<ConferenceManager> ConferenceManagerOf(const engine::EngineRef<corvexapi::ICorvex>& root)
{
    return root.Object<ConferenceManager>(&corvexapi::ICorvex::ConferenceManager);
}

inline engine::EngineRef<ApplicationSharing> SharingOf(const engine::EngineRef<corvexapi::ICorvex>& root)
{
    return ConferenceManagerOf(root).Object<ApplicationSharing>(&ConferenceManager::Glimra);
}

// Asks a book of the root object to refresh itself; the outcome is an event.
template <class Book>
void RefreshBook(const engine::EngineRef<corvexapi::ICorvex>& root,
                 QDBusPendingReply<QDBusObjectPath> (corvexapi::ICorvex::*getter)())
{
    root.Object<Book>(getter).TryCall(&Book::Refresh);
}

}  // namespace orvane::commands
