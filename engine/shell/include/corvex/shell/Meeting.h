#pragma once

#include <cstdint>
#include <string>

#include "corvex/interfaces/IMeeting_adaptor.h"
#include "corvex/interfaces/IUnknown_adaptor.h"
#include "platform/automation/Object.h"

namespace corvex {

// A scheduled meeting. Meetings are not kept by this engine: every value reads
// 0, false or empty, every put is ignored and the roster is empty.
class Meeting final
    : public platform::automation::Object,
      public sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IUnknown_adaptor,
                                      com::velmora::CorvexAPI::IMeeting_adaptor> {
public:
    explicit Meeting(platform::automation::Server& server);
    ~Meeting() override;

private:
    void CheckCaller();

    // IUnknown
    void Release() override;
    // IMeeting
    double StartTime() override { return 0; }
    void StartTime(const double&) override {}
    double EndTime() override { return 0; }
    void EndTime(const double&) override {}
    int32_t ParticipantCount() override { return 0; }
    int32_t ItemType() override { return 0; }
    std::string Subject() override { return {}; }
    void Subject(const std::string&) override {}
    std::string Body() override { return {}; }
    void Body(const std::string&) override {}
    bool ReadOnly() override { return false; }
    bool Changed() override { return false; }
    sdbus::ObjectPath GetParticipant(const int32_t& vIndex) override;
    bool InsertParticipant(const sdbus::ObjectPath& pParticipant) override;
};

}  // namespace corvex
