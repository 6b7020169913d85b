#pragma once

#include <cstdint>
#include <string>

#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"
#include "corvex/interfaces/IConferenceParticipant_adaptor.h"
#include "corvex/interfaces/IUnknown_adaptor.h"
#include "platform/automation/Object.h"

namespace corvex {

// One member of a conference roster as the conference notifications carry it.
struct ParticipantRecord {
    ctl::String FirstName;
    ctl::String LastName;
    ctl::GlobalUniqueId UserID{};
    std::int32_t Role = 0;  // EConferenceRole
    bool CanUseVoice = false;
    bool CanUseVideo = false;
    bool CanUseData = false;
};

// A copy of one roster entry, handed to the client that asked for it
// (IConferenceData.GetParticipant). It keeps nothing of its conference, so it
// stays readable however the roster changes afterwards.
class ConferenceParticipant final
    : public platform::automation::Object,
      public sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IUnknown_adaptor,
                                      com::velmora::CorvexAPI::IConferenceParticipant_adaptor> {
public:
    ConferenceParticipant(platform::automation::Server& server, const ParticipantRecord& record);
    ~ConferenceParticipant() override;

private:
    // IUnknown
    void Release() override;
    // IConferenceParticipant
    std::string UserID() override;
    int32_t Role() override { return record_.Role; }
    // No history is kept for a participant.
    int32_t HistoryRecordCount() override { return 0; }
    std::string FirstName() override { return record_.FirstName; }
    std::string LastName() override { return record_.LastName; }
    bool CanUseVoice() override { return record_.CanUseVoice; }
    bool CanUseVideo() override { return record_.CanUseVideo; }
    bool CanUseData() override { return record_.CanUseData; }

    const ParticipantRecord record_;
};

}  // namespace corvex
