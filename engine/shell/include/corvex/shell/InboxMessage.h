#pragma once

#include <cstdint>
#include <string>

#include "corvex/interfaces/IInboxMessage_adaptor.h"
#include "corvex/shell/DirectoryObject.h"

namespace corvex {

class EngineModule;
class Recordset;

// One inbox message as IInbox.GetMessage found it. Only IsRead changes, by its
// own put, which writes the mark to the cache and reloads the inbox of the
// root object that handed the message out. Body is read from the cache at each
// get, so it fails once the message is gone from there.
class InboxMessage final : public DirectoryObject<com::velmora::CorvexAPI::IInboxMessage_adaptor> {
public:
    // Takes the fields from the row on which the inbox's rows stand.
    InboxMessage(platform::automation::Server& server, EngineModule& module, const Recordset& row,
                 std::uint32_t clientId);
    ~InboxMessage() override;

private:
    std::string From() override { return from_; }
    std::int32_t Importance() override { return 0; }  // MINormal, whatever the row holds
    bool IsRead() override { return isRead_; }
    void IsRead(const bool& value) override;
    double Received() override { return received_; }
    std::int32_t ItemType() override { return itemType_; }
    std::string Subject() override { return subject_; }
    std::string Body() override;
    std::int32_t MessageID() override { return messageId_; }
    std::int32_t ContactDuration() override { return contactDuration_; }
    double ContactTime() override { return contactTime_; }
    std::string FromID() override { return fromId_; }

    EngineModule& module_;
    std::string from_;
    bool isRead_ = false;
    std::int32_t itemType_ = 0;
    double received_ = 0;
    std::string subject_;
    std::int32_t messageId_ = 0;
    std::int32_t contactDuration_ = 0;
    double contactTime_ = 0;
    std::string fromId_;
    std::uint32_t clientId_;
};

}  // namespace corvex
