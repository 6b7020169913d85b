/*
 * Turns the shell's notifications into messages posted to a root object, which is found by the
 * CX.ID in the answer document. Each generated Notify method passes its document to Deliver with a
 * message number and a kind. The kind decides whether the answer is written to the cache first, so
 * a client that reacts to the message already reads the new rows. A document lacking an expected
 * key is dropped without a message.
 */
#include "corvex/shell/APIAdapter.h"

#include <memory>

#include "ctl/ReportCenter.h"
#include "ctl/XMLDocument.h"
#include "corvex/log/LogInfo.h"
#include "corvex/shell/CorvexShell.h"
#include "corvex/shell/EngineModule.h"

namespace corvex {

namespace {

// The result of a refresh whose answer the cache could not take.
constexpr std::int32_t CacheNotWritten = 19;
constexpr std::int32_t DebugData = 5100;

// Used for the log text only. Deliver calls it with one of the three refresh kinds, so the default
// branch stands for the inbox.
const char* KindName(NotificationKind kind)
{
    switch (kind) {
    case NotificationKind::AddressBookCache:
        return "address book";
    case NotificationKind::ContactCenterGroupsCache:
        return "contact-center groups";
    default:
        return "inbox";
    }
}

}  // namespace

std::uint32_t APIAdapter::GetGlimraBandwidth(const ctl::GlobalUniqueId& userId)
{
    return module_.GetGlimraBandwidth(userId);
}

void APIAdapter::Deliver(Notification message, NotificationKind kind, ctl::XMLDocument* document)
{
    // Whatever is not posted is freed here, on every path.
    std::unique_ptr<ctl::XMLDocument> owned(document);
    std::uint32_t id = 0;
    try {
        owned->GetValue("CX.ID", id);
        switch (kind) {
        case NotificationKind::Plain:
            break;
        case NotificationKind::AddressBookCache:
        case NotificationKind::ContactCenterGroupsCache:
        case NotificationKind::InboxCache: {
            ctl::GlobalUniqueId userId;
            // The rows are stored per user. If no user is found for the root object, there is no
            // owner to write under, and the message is dropped too.
            if (!module_.GetCorvexUserId(id, userId))
                return;
            std::uint32_t result = 0;
            owned->GetValue("RET.VAL", result);
            // A failed answer (RET.VAL not 0) skips the cache but is still posted, so the client
            // learns of the failure.
            if (result == 0) {
                ctl::String owner;
                userId.ToString(owner);
                Cache& cache = module_.GetCache();
                bool written = false;
                if (kind == NotificationKind::AddressBookCache)
                    written = cache.WriteAddressBook(owner, *owned);
                else if (kind == NotificationKind::ContactCenterGroupsCache)
                    written = cache.WriteContactCenterGroups(owner, *owned);
                else
                    written = cache.WriteInbox(owner, *owned);
                // The writer rolled back: the cache holds the earlier rows, and
                // the refresh reports that it failed.
                if (!written) {
                    CorvexShell::SetResult(*owned, CacheNotWritten);
                    ctl::String text;
                    text.Format("The cache did not take the %s answer of root object %u; it keeps the "
                                "earlier rows.",
                                KindName(kind), id);
                    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, DebugData, text));
                }
            }
            break;
        }
        case NotificationKind::OnlineStatusCache: {
            // The cache learns the states whether or not the object still lives.
            std::uint32_t count = 0;
            ctl::MemoryBuffer states;
            owned->GetValue("USER.COUNT", count);
            owned->GetValue("USER.DATA", states);
            module_.GetCache().WriteOnlineStatus(static_cast<std::int32_t>(count), states);
            break;
        }
        }
    } catch (const ctl::XMLException&) {
        return;
    }
    // Ownership passes on only when the post succeeds; releasing before the result is known would
    // leak the document on failure.
    if (module_.PostToCorvex(id, static_cast<std::uint32_t>(message), 0, owned.get()))
        owned.release();
}

#define CORVEX_API_ADAPTER_DELIVER(name, n, kind)                           \
    void APIAdapter::Notify##name(ctl::XMLDocument* document)               \
    {                                                                       \
        Deliver(Notification::name, NotificationKind::kind, document);      \
    }
// Expands to one Notify method per entry of the list, so a new notification needs only its entry
// there, with a kind that Deliver handles.
CORVEX_NOTIFICATIONS(CORVEX_API_ADAPTER_DELIVER)
#undef CORVEX_API_ADAPTER_DELIVER

}  // namespace corvex
