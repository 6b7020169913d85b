#include "shell/APIAdapter.h"

#include <memory>

#include "ctl/XMLDocument.h"
#include "shell/EngineModule.h"

namespace corvex {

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
            if (!module_.GetCorvexUserId(id, userId))
                return;
            std::uint32_t result = 0;
            owned->GetValue("RET.VAL", result);
            if (result == 0) {
                ctl::String owner;
                userId.ToString(owner);
                Cache& cache = module_.GetCache();
                if (kind == NotificationKind::AddressBookCache)
                    cache.WriteAddressBook(owner, *owned);
                else if (kind == NotificationKind::ContactCenterGroupsCache)
                    cache.WriteContactCenterGroups(owner, *owned);
                else
                    cache.WriteInbox(owner, *owned);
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
    if (module_.PostToCorvex(id, static_cast<std::uint32_t>(message), 0, owned.get()))
        owned.release();
}

#define CORVEX_API_ADAPTER_DELIVER(name, n, kind)                           \
    void APIAdapter::Notify##name(ctl::XMLDocument* document)               \
    {                                                                       \
        Deliver(Notification::name, NotificationKind::kind, document);      \
    }
CORVEX_NOTIFICATIONS(CORVEX_API_ADAPTER_DELIVER)
#undef CORVEX_API_ADAPTER_DELIVER

}  // namespace corvex
