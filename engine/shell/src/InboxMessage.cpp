#include "corvex/shell/InboxMessage.h"

#include "corvex/cache/Cache.h"
#include "corvex/cache/Recordset.h"
#include "ctl/GlobalUniqueId.h"
#include "corvex/shell/EngineModule.h"

namespace corvex {

InboxMessage::InboxMessage(platform::automation::Server& server, EngineModule& module, const Recordset& row,
                           std::uint32_t clientId)
    : DirectoryObject(server, "InboxMessage"), module_(module), clientId_(clientId)
{
    from_ = row.GetText("FromDescription");
    std::uint8_t read = 0;
    row.GetBool("IsRead", read);
    isRead_ = read != 0;
    row.GetLong("Type", itemType_);
    row.GetDate("Received", received_);
    subject_ = row.GetText("Subject");
    row.GetLong("MessageID", messageId_);
    row.GetLong("ContactDuration", contactDuration_);
    row.GetDate("ContactTime", contactTime_);
    // Whatever the row holds, FromID reads as a GUID's text (all zero when the
    // row held none).
    ctl::GlobalUniqueId fromId;
    fromId.FromString(row.GetText("FromID").c_str());
    ctl::String text;
    fromId.ToString(text);
    fromId_ = text;
    registerAdaptor();
}

InboxMessage::~InboxMessage()
{
    unregisterAdaptor();
}

void InboxMessage::IsRead(const bool& value)
{
    // A write changes the cache: only a holder of the message may make it (a
    // property write, unlike a read, carries its caller).
    CheckCaller();
    isRead_ = value;
    if (!module_.GetCache().MarkMessageRead(messageId_, value))
        Fail(platform::automation::E_FAIL, "The message's read mark could not be stored.");
    module_.RefreshCorvexInbox(clientId_);
}

std::string InboxMessage::Body()
{
    std::string body;
    bool found = false;
    if (!module_.GetCache().ReadMessageBody(messageId_, body, found) || !found)
        Fail(platform::automation::E_FAIL, "The message is no longer in the inbox.");
    return body;
}

}  // namespace corvex
