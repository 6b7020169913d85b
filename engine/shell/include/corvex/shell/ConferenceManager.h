#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ctl/GlobalUniqueId.h"
#include "corvex/interfaces/IConferenceManager_adaptor.h"
#include "corvex/interfaces/IUnknown_adaptor.h"
#include "platform/automation/Object.h"
#include "corvex/shell/ApplicationSharing.h"
#include "corvex/shell/ConferenceParticipant.h"

namespace ctl {
class XMLDocument;
}

namespace corvex {

class ConferenceData;
class Corvex;
class CorvexShell;
class EngineModule;

// A root object's handle on calls and conferences: the call requests of its
// client, which go through the shell to the queue server, and the conferences
// on its two lines, numbered 1 and 2, which the root object's handlers open,
// update and close. Every other line number is an empty line.
//
// A line that the handlers closed keeps its conference readable (only
// GetConferenceData still finds it, with status closed) until the line is
// opened again: the client learns of the close through an event that arrives
// after the line was closed. For everything else a closed line is empty.
class ConferenceManager final
    : public platform::automation::Object,
      public sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IUnknown_adaptor,
                                      com::velmora::CorvexAPI::IConferenceManager_adaptor>,
      private ApplicationSharing::Manager {
public:
    ConferenceManager(platform::automation::Server& server, EngineModule& module, Corvex& root);
    ~ConferenceManager() override;

    // The root object goes while a client may still hold the manager: the
    // manager no longer reaches it, and its requests carry no connection.
    void Detach() { root_ = nullptr; }

    // Engine side, called by the root object's handlers.
    // Opens an empty (or closed) line 1 or 2 with a new conference, establishing;
    // false for a line that holds a conference or any other number, and for a
    // conference the other line shows (one conference is shown on one line).
    bool OpenLine(std::int32_t line, const ctl::GlobalUniqueId& conference, std::int32_t siteType, std::int32_t type,
                  std::int32_t role);
    // Closes the line; its conference stays readable until the line is opened again.
    void CloseLine(std::int32_t line);
    // Whether line 1 or 2 holds a conference that has not closed.
    bool HoldsConference(std::int32_t line) const { return Held(line) != nullptr; }
    // The line holding the conference (line 1 first), 0 when none.
    std::int32_t LineOfConference(const ctl::GlobalUniqueId& conference) const;
    // The status of the conference's line, 0 when none holds it.
    std::int32_t StatusOfConference(const ctl::GlobalUniqueId& conference) const;
    void SetStatusOfConference(const ctl::GlobalUniqueId& conference, std::int32_t status);
    void SetLineStatus(std::int32_t line, std::int32_t status);
    void AddParticipant(std::int32_t line, const ParticipantRecord& record);
    void ClearParticipants(std::int32_t line);
    void SetActiveLine(std::int32_t line) { activeLine_ = line; }

    // The application-sharing object's state, which the root object's
    // handlers move.
    void SetGlimraStatus(std::int32_t status) { sharing_->SetGlimraStatus(status); }
    void SetGlimraDisplayParams(bool allowControl, std::int32_t bandwidth, const ctl::String& screenName)
    {
        sharing_->SetGlimraDisplayParams(allowControl, bandwidth, screenName);
    }
    bool IsGlimraControlAllowed() const { return sharing_->IsGlimraControlAllowed(); }
    std::int32_t GlimraStatus() const { return sharing_->GetStatus(); }
    void ReloadGlimraBandwidth(const ctl::GlobalUniqueId& userId) { sharing_->ReloadGlimraBandwidth(userId); }

private:
    struct LineSlot {
        ConferenceData* data = nullptr;  // one reference held
        bool closed = false;
    };
    using ShellOperation = void (CorvexShell::*)(ctl::XMLDocument*);

    void CheckCaller();
    LineSlot* Slot(std::int32_t line);
    const LineSlot* Slot(std::int32_t line) const;
    // The conference the line holds; none for an empty or closed line and for
    // any number but 1 and 2.
    ConferenceData* Held(std::int32_t line) const;
    // The line's conference, or the call fails with E_FAIL.
    ConferenceData& Required(std::int32_t line, const char* member);
    void Empty(LineSlot& slot);
    // A new request document with CX.ID and CON.ID.
    ctl::XMLDocument* NewRequest() const;
    // The conferencing device's voice, video and data capabilities.
    void AddCapabilities(ctl::XMLDocument& request) const;
    void Send(ShellOperation operation, ctl::XMLDocument* request);

    // IUnknown
    void Release() override;
    // IConferenceManager
    void CallUser(const std::string& vUserID, const std::string& vMessage) override;
    void SendMissedCallMessage(const bool& vSend, const std::string& vUserID, const std::string& vUserName,
                               const int32_t& vItemType, const std::string& vSubject,
                               const std::string& vBody) override;
    int32_t ActiveLine() override { return activeLine_; }
    sdbus::ObjectPath GetConferenceData(const int32_t& vLine) override;
    void Accept(const int32_t& vLine, const bool& vAccept) override;
    void HangUp(const int32_t& vLine) override;
    void SendConferenceWrapup(const int32_t& vLine, const bool& vSend, const int32_t& vWrapupStatus,
                              const std::string& vSubject, const std::string& vNote) override;
    void HoldOn(const int32_t& vLine) override;
    void ReturnFromHold() override;
    void TransferToUser(const int32_t& vLine, const std::string& vUserID) override;
    sdbus::ObjectPath Glimra() override;

    // ApplicationSharing::Manager
    void GetIds(std::uint32_t& clientId, std::uint32_t& connectionId) override;
    void CopyUserId(ctl::GlobalUniqueId& userId) override;

    EngineModule& module_;
    Corvex* root_;
    const std::int32_t clientId_;
    std::int32_t activeLine_ = 0;
    std::array<LineSlot, 2> lines_{};
    // Made with the manager and kept for its life; a client may hold it longer.
    Counted<ApplicationSharing> sharing_;
};

}  // namespace corvex
