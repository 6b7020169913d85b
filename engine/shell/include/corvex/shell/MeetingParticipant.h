#pragma once

#include <cstdint>
#include <string>

#include "corvex/interfaces/IMeetingParticipant_adaptor.h"
#include "corvex/interfaces/IUnknown_adaptor.h"
#include "platform/automation/Object.h"

namespace corvex {

// A participant of a scheduled meeting. Meetings are not kept by this engine:
// every value reads 0, false or empty and every put is ignored.
class MeetingParticipant final
    : public platform::automation::Object,
      public sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IUnknown_adaptor,
                                      com::velmora::CorvexAPI::IMeetingParticipant_adaptor> {
public:
    explicit MeetingParticipant(platform::automation::Server& server);
    ~MeetingParticipant() override;

private:
    // IUnknown
    void Release() override;
    // IMeetingParticipant
    std::string UserID() override { return {}; }
    void UserID(const std::string&) override {}
    std::string FirstName() override { return {}; }
    std::string LastName() override { return {}; }
    int32_t Role() override { return 0; }
    void Role(const int32_t&) override {}
    int32_t InvitationStatus() override { return 0; }
    bool Changed() override { return false; }
};

}  // namespace corvex
