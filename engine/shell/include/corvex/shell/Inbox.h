#pragma once

#include <cstdint>
#include <string>

#include "ctl/GlobalUniqueId.h"
#include "corvex/interfaces/IInbox_adaptor.h"
#include "corvex/shell/DirectoryObject.h"
#include "corvex/shell/DirectoryRows.h"

namespace corvex {

class Corvex;
class EngineModule;

// The signed-in user's inbox by received time: missed calls, internal calls
// and user messages from the cache, handed out one by one as InboxMessage
// snapshots. Refresh and SendMessage go to the directory through the shell;
// DeleteMessage works on the cache only. The root object makes and loads it,
// and reloads it after an inbox refresh and after an IsRead change.
class Inbox final : public DirectoryObject<com::velmora::CorvexAPI::IInbox_adaptor> {
public:
    Inbox(platform::automation::Server& server, EngineModule& module, Corvex& root);
    ~Inbox() override;

    // The first read, for the user whose messages the inbox shows from then on.
    bool Load(const ctl::GlobalUniqueId& userId);
    // Reads the rows again.
    bool Reload();
    void Detach() { root_ = nullptr; }

private:
    std::int32_t Count() override;
    sdbus::ObjectPath GetMessage(const std::int32_t& index) override;
    bool Refresh() override;
    bool DeleteMessage(const std::int32_t& messageId) override;
    void SendMessage(const std::string& userId, const std::string& subject, const std::string& body) override;

    EngineModule& module_;
    Corvex* root_;
    ctl::GlobalUniqueId userId_;
    DirectoryRows rows_;
};

}  // namespace corvex
