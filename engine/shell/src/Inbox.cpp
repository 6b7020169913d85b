/*
 * Shows a user's inbox on the bus, reading messages from the cache and sending requests through
 * the shell. Load remembers the user and Reload repeats the read for that same user, so Load has
 * to come first. Refresh and SendMessage only send a request and leave the rows in hand as they
 * are. DeleteMessage works on the cache and then reads the rows again.
 */
#include "corvex/shell/Inbox.h"

#include "corvex/cache/Cache.h"
#include "ctl/Time.h"
#include "corvex/shell/Corvex.h"
#include "corvex/shell/EngineModule.h"
#include "corvex/shell/InboxMessage.h"

namespace corvex {

namespace {
// Received time (ESortType STReceivedTime).
constexpr std::int32_t ByReceivedTime = 6;

// The result is a single number in local time, not UTC: whole days, with the time of day as the
// fraction, so noon adds 0.5.
double LocalNow()
{
    ctl::SYSTEMTIME now;
    ctl::GetLocalTime(now);
    double date = 0;
    ctl::SystemTimeToVariantTime(now, date);
    return date;
}
}  // namespace

Inbox::Inbox(platform::automation::Server& server, EngineModule& module, Corvex& root)
    : DirectoryObject(server, "Inbox"), module_(module), root_(&root)
{
    registerAdaptor();
}

Inbox::~Inbox()
{
    unregisterAdaptor();
}

bool Inbox::Load(const ctl::GlobalUniqueId& userId)
{
    userId_ = userId;
    return Reload();
}

bool Inbox::Reload()
{
    ctl::String owner;
    userId_.ToString(owner);
    return rows_.AfterRead(module_.GetCache().ReadInbox(owner, ByReceivedTime, rows_.Rows()));
}

std::int32_t Inbox::Count()
{
    return rows_.Count();
}

sdbus::ObjectPath Inbox::GetMessage(const std::int32_t& index)
{
    CheckCaller();
    if (!rows_.MoveTo(index))
        return HandOutToCaller(nullptr);
    // Without a root object the message is still handed out, with client id 0.
    const std::uint32_t clientId = root_ ? static_cast<std::uint32_t>(root_->Id()) : 0;
    return HandOutToCaller(new InboxMessage(Owner(), module_, rows_.Rows(), clientId));
}

bool Inbox::Refresh()
{
    CheckCaller();
    if (root_) {
        // The request carries the time of the last refresh and the present time, and the false
        // returned below says nothing about its outcome.
        ctl::XMLDocument* request = NewRootRequest(*root_);
        request->SetValue("RTIME", root_->GetLastInboxRefresh());
        request->SetValue("NOW", LocalNow());
        module_.Shell().RefreshInbox(request);
    }
    return false;
}

bool Inbox::DeleteMessage(const std::int32_t& messageId)
{
    CheckCaller();
    if (!module_.GetCache().DeleteMessage(messageId))
        return false;
    // Indexes shift after a deletion: with five messages, removing the second makes the former
    // third the new second. A failed deletion returns earlier and keeps the rows.
    Reload();
    return true;
}

void Inbox::SendMessage(const std::string& userId, const std::string& subject, const std::string& body)
{
    CheckCaller();
    // Without a root object there is no client to send for, so the call ends without an error.
    if (!root_)
        return;
    ctl::GlobalUniqueId recipient;
    recipient.FromString(userId.c_str());
    ctl::XMLDocument* request = NewRootRequest(*root_);
    request->SetValue("USER.ID", recipient);
    request->SetValue("MSG.SUBJECT", ctl::String(subject));
    request->SetValue("MSG.BODY", ctl::String(body));
    module_.Shell().SendMessage(request);
}

}  // namespace corvex
