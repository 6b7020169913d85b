/*
 * Maps a client's telephone-like lines to conferences and turns its calls into shell requests. The
 * engine side opens lines, updates their status and participants and closes them; the client side
 * checks the caller, looks up the line's conference and sends a document with the client and
 * connection ids. A line's slot owns one reference to its conference data. Closing only marks the
 * slot, so the data stays readable until the line is reused or emptied. The root object may go
 * first: requests then carry connection id 0.
 */
#include "corvex/shell/ConferenceManager.h"

#include <memory>

#include "ctl/XMLDocument.h"
#include "platform/automation/Server.h"
#include "corvex/shell/ConferenceData.h"
#include "corvex/shell/Corvex.h"
#include "corvex/shell/CorvexShell.h"
#include "corvex/shell/EngineModule.h"

namespace corvex {

namespace {

// The item types of a missed-call message (EItemType): busy, no answer,
// away and out of office.
constexpr std::int32_t FirstMissedCallType = 4;
constexpr std::int32_t LastMissedCallType = 7;

using platform::automation::Server;

}  // namespace

// The client id is copied so that requests can still name the client once the root is gone. The
// sharing object gets a plain pointer back to this manager, which the destructor has to clear.
ConferenceManager::ConferenceManager(Server& server, EngineModule& module, Corvex& root)
    : platform::automation::Object(server, server.MakePath("ConferenceManager", server.NextSerial())),
      AdaptorInterfaces(server.Connection(), Path()),
      module_(module),
      root_(&root),
      clientId_(root.Id()),
      sharing_(new ApplicationSharing(server, module, this))
{
    registerAdaptor();
}

ConferenceManager::~ConferenceManager()
{
    unregisterAdaptor();
    // Clients may hold the sharing object longer than this manager, so its back pointer is cleared
    // before the manager's memory goes.
    sharing_->DetachManager();
    for (LineSlot& slot : lines_)
        Empty(slot);
}

void ConferenceManager::CheckCaller()
{
    Owner().CheckHolder(*this, Server::Caller(getObject()));
}

void ConferenceManager::Release()
{
    Owner().ReleaseFor(*this, Server::Caller(getObject()));
}

ConferenceManager::LineSlot* ConferenceManager::Slot(std::int32_t line)
{
    return line >= 1 && line <= static_cast<std::int32_t>(lines_.size()) ? &lines_[static_cast<std::size_t>(line - 1)]
                                                                          : nullptr;
}

const ConferenceManager::LineSlot* ConferenceManager::Slot(std::int32_t line) const
{
    return const_cast<ConferenceManager*>(this)->Slot(line);
}

// Null for a line that is unknown, empty or closed. A closed slot still has its data, but no
// longer counts as holding a conference.
ConferenceData* ConferenceManager::Held(std::int32_t line) const
{
    const LineSlot* slot = Slot(line);
    return slot && !slot->closed ? slot->data : nullptr;
}

// Relies on Fail not returning, since the pointer is dereferenced right after it.
ConferenceData& ConferenceManager::Required(std::int32_t line, const char* member)
{
    ConferenceData* data = Held(line);
    if (!data)
        Owner().Fail(platform::automation::E_FAIL,
                     std::string(member) + ": line " + std::to_string(line) + " holds no conference.");
    return *data;
}

void ConferenceManager::Empty(LineSlot& slot)
{
    // The qualified call drops the slot's own reference. ConferenceData::Release is the bus
    // method, which releases on behalf of a calling client, and there is none here.
    if (slot.data)
        slot.data->platform::automation::Object::Release();
    slot = LineSlot{};
}

ctl::XMLDocument* ConferenceManager::NewRequest() const
{
    auto* request = new ctl::XMLDocument;
    request->SetValue("CX.ID", static_cast<std::uint32_t>(clientId_));
    request->SetValue("CON.ID", root_ ? root_->GetConnectionId() : 0u);
    return request;
}

void ConferenceManager::AddCapabilities(ctl::XMLDocument& request) const
{
    const APIAdapter& adapter = module_.Adapter();
    request.SetValue("CONF.VOICE", adapter.audio);
    request.SetValue("CONF.VIDEO", adapter.video);
    request.SetValue("CONF.DATA", adapter.data);
}

void ConferenceManager::Send(ShellOperation operation, ctl::XMLDocument* request)
{
    (module_.Shell().*operation)(request);
}

bool ConferenceManager::OpenLine(std::int32_t line, const ctl::GlobalUniqueId& conference, std::int32_t siteType,
                                 std::int32_t type, std::int32_t role)
{
    LineSlot* slot = Slot(line);
    // A conference offered or joined again for the other line stays on the
    // line that shows it: shown on both, the end of either would leave the
    // other showing a conference the engine has forgotten.
    if (!slot || Held(line) || LineOfConference(conference) != 0)
        return false;
    // The slot takes its own reference, matched by the release in Empty. A closed line can be
    // opened again; its old data is let go just before the new data is stored.
    auto* data = new ConferenceData(Owner(), line, conference, siteType, type, role);
    data->AddRef();
    Empty(*slot);
    slot->data = data;
    return true;
}

void ConferenceManager::CloseLine(std::int32_t line)
{
    if (LineSlot* slot = Slot(line); slot && slot->data)
        slot->closed = true;
}

std::int32_t ConferenceManager::LineOfConference(const ctl::GlobalUniqueId& conference) const
{
    for (std::int32_t line = 1; line <= static_cast<std::int32_t>(lines_.size()); ++line)
        if (const ConferenceData* data = Held(line); data && data->ConferenceId() == conference)
            return line;
    return 0;
}

std::int32_t ConferenceManager::StatusOfConference(const ctl::GlobalUniqueId& conference) const
{
    const ConferenceData* data = Held(LineOfConference(conference));
    return data ? data->CurrentStatus() : 0;
}

void ConferenceManager::SetStatusOfConference(const ctl::GlobalUniqueId& conference, std::int32_t status)
{
    SetLineStatus(LineOfConference(conference), status);
}

void ConferenceManager::SetLineStatus(std::int32_t line, std::int32_t status)
{
    if (ConferenceData* data = Held(line))
        data->SetStatus(status);
    // Nothing is shared in a conference that has ended.
    if (status == ConferenceData::CSClosed)
        sharing_->SetGlimraStatus(ASNotActive);
}

void ConferenceManager::AddParticipant(std::int32_t line, const ParticipantRecord& record)
{
    if (ConferenceData* data = Held(line))
        data->AddParticipant(record);
}

void ConferenceManager::ClearParticipants(std::int32_t line)
{
    if (ConferenceData* data = Held(line))
        data->ClearParticipants();
}

void ConferenceManager::CallUser(const std::string& vUserID, const std::string& vMessage)
{
    CheckCaller();
    // Owned here until Send, so that the document is freed if filling it throws.
    std::unique_ptr<ctl::XMLDocument> request(NewRequest());
    request->SetValue("USER.ID", ctl::String(vUserID));
    request->SetValue("DEP.ID", std::int32_t{0});
    request->SetValue("MSG.BODY", ctl::String(vMessage));
    AddCapabilities(*request);
    Send(&CorvexShell::CallUser, request.release());
}

void ConferenceManager::SendMissedCallMessage(const bool& vSend, const std::string& vUserID,
                                              const std::string& vUserName, const int32_t& vItemType,
                                              const std::string& vSubject, const std::string& vBody)
{
    CheckCaller();
    // The item type matters only when a message is to be sent: with vSend true, 4 to 7 pass and 8
    // fails; with vSend false, any type passes and the request says just SEND false.
    if (vSend && (vItemType < FirstMissedCallType || vItemType > LastMissedCallType))
        Owner().Fail(platform::automation::E_FAIL,
                     "SendMissedCallMessage: item type " + std::to_string(vItemType) + " is no missed-call message.");
    std::unique_ptr<ctl::XMLDocument> request(NewRequest());
    request->SetValue("SEND", vSend);
    if (vSend) {
        request->SetValue("USER.ID", ctl::String(vUserID));
        request->SetValue("USER.NAME", ctl::String(vUserName));
        request->SetValue("MSG.TYPE", vItemType);
        request->SetValue("MSG.SUBJECT", ctl::String(vSubject));
        request->SetValue("MSG.BODY", ctl::String(vBody));
    }
    Send(&CorvexShell::SendMissedCallMessage, request.release());
}

sdbus::ObjectPath ConferenceManager::GetConferenceData(const int32_t& vLine)
{
    CheckCaller();
    // Reads the slot instead of Held, so a client can still fetch the data of a closed line, for
    // instance to write its wrap-up.
    const LineSlot* slot = Slot(vLine);
    if (!slot || !slot->data)
        return sdbus::ObjectPath("/");
    Owner().HandOut(*slot->data, Server::Caller(getObject()));
    return slot->data->Path();
}

void ConferenceManager::Accept(const int32_t& vLine, const bool& vAccept)
{
    CheckCaller();
    // Copied, not referenced, because emptying the line below may free the object that the id
    // comes from.
    const ctl::GlobalUniqueId conference = Required(vLine, "Accept").ConferenceId();
    std::unique_ptr<ctl::XMLDocument> request(NewRequest());
    request->SetValue("CONF.ID", conference);
    request->SetValue("CONF.ACC", vAccept);
    AddCapabilities(*request);
    // A refused call leaves its line at once, before the refusal goes out.
    if (!vAccept)
        Empty(*Slot(vLine));
    Send(&CorvexShell::Accept, request.release());
}

void ConferenceManager::HangUp(const int32_t& vLine)
{
    CheckCaller();
    std::unique_ptr<ctl::XMLDocument> request(NewRequest());
    // A line without a conference is no error here: the request goes out without CONF.ID.
    if (const ConferenceData* data = Held(vLine))
        request->SetValue("CONF.ID", data->ConferenceId());
    Send(&CorvexShell::HangUp, request.release());
}

void ConferenceManager::SendConferenceWrapup(const int32_t& vLine, const bool& vSend, const int32_t& vWrapupStatus,
                                             const std::string& vSubject, const std::string& vNote)
{
    CheckCaller();
    // Looked up before the line closes, since Held gives null afterwards. Further down the pointer
    // is only tested, to tell whether there was a conference.
    const ConferenceData* data = Held(vLine);
    if (data) {
        std::unique_ptr<ctl::XMLDocument> request(NewRequest());
        request->SetValue("CONF.ID", data->ConferenceId());
        request->SetValue("MSG.SUBJECT", ctl::String(vSubject));
        request->SetValue("MSG.NOTE", ctl::String(vNote));
        request->SetValue("WSTATUS", vWrapupStatus);
        request->SetValue("SEND", vSend);
        Send(&CorvexShell::SendConferenceWrapup, request.release());
    }
    // Sent or not, the conference is over for the client: its line closes.
    if (Slot(vLine)) {
        // With a root, the change goes through it; without one, the manager sets the status first
        // and then closes, because SetLineStatus no longer reaches the data of a closed line.
        if (root_) {
            root_->SetLineStatus(vLine, ConferenceData::CSClosed);
        } else {
            SetLineStatus(vLine, ConferenceData::CSClosed);
            CloseLine(vLine);
        }
    }
    activeLine_ = 0;
    // Raised last, so the line is closed and the active line reset even when the caller gets an
    // error.
    if (!data)
        Owner().Fail(platform::automation::E_FAIL,
                     "SendConferenceWrapup: line " + std::to_string(vLine) + " holds no conference.");
}

void ConferenceManager::HoldOn(const int32_t& vLine)
{
    CheckCaller();
    const ctl::GlobalUniqueId conference = Required(vLine, "HoldOn").ConferenceId();
    std::unique_ptr<ctl::XMLDocument> request(NewRequest());
    request->SetValue("CONF.ID", conference);
    Send(&CorvexShell::HoldOn, request.release());
}

// Takes no line: the request carries only the client and connection ids.
void ConferenceManager::ReturnFromHold()
{
    CheckCaller();
    Send(&CorvexShell::ReturnFromHold, NewRequest());
}

void ConferenceManager::TransferToUser(const int32_t& vLine, const std::string& vUserID)
{
    CheckCaller();
    const ctl::GlobalUniqueId conference = Required(vLine, "TransferToUser").ConferenceId();
    std::unique_ptr<ctl::XMLDocument> request(NewRequest());
    request->SetValue("CONF.ID", conference);
    request->SetValue("USER.ID", ctl::String(vUserID));
    request->SetValue("GR.ID", std::uint32_t{0});
    request->SetValue("TARGET", std::uint32_t{1});
    Send(&CorvexShell::TransferToUser, request.release());
}

sdbus::ObjectPath ConferenceManager::Glimra()
{
    CheckCaller();
    // Every call hands out the same sharing object, held once more for the caller.
    Owner().HandOut(*sharing_, Server::Caller(getObject()));
    return sdbus::ObjectPath(sharing_->Path());
}

// Lets the sharing object address its requests as this manager does. The connection id is asked of
// the root each time instead of being kept.
void ConferenceManager::GetIds(std::uint32_t& clientId, std::uint32_t& connectionId)
{
    clientId = static_cast<std::uint32_t>(clientId_);
    connectionId = root_ ? root_->GetConnectionId() : 0;
}

// Without a root the caller's value stays untouched, so callers should pass an initialized id.
void ConferenceManager::CopyUserId(ctl::GlobalUniqueId& userId)
{
    if (root_)
        userId = root_->UserId();
}

}  // namespace corvex
