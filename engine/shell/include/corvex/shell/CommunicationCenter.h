#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ctl/String.h"
#include "corvex/interfaces/ICommunicationCenter_adaptor.h"
#include "corvex/shell/HeldObject.h"

namespace corvex {

class Status;

// The signed-in user's communication-center membership and departments, as the
// sign-in answer gives them. Its availability changes only with the server's
// answers.
class CommunicationCenter final : public HeldObject<com::velmora::CorvexAPI::ICommunicationCenter_adaptor> {
public:
    struct DepartmentData {
        ctl::String caption;
        ctl::String description;
    };

    CommunicationCenter(platform::automation::Server& server, Status* status);
    void DetachStatus() { status_ = nullptr; }

    bool Member() override { return member_; }
    bool Available() override { return available_; }
    void SetMember(bool member) { member_ = member; }
    void SetAvailable(bool available) { available_ = available; }
    // The departments, 1-based in the interface.
    void SetDepartments(std::vector<DepartmentData> departments) { departments_ = std::move(departments); }

private:
    // ICommunicationCenter
    std::int32_t DepartmentCount() override { return static_cast<std::int32_t>(departments_.size()); }
    std::tuple<std::string, std::string> GetDepartment(const std::int32_t& vIndex) override;
    void ChangeAvailableStatus(const bool& vAvailable) override;

    Status* status_;
    bool member_ = false;
    bool available_ = false;
    std::vector<DepartmentData> departments_;
};

}  // namespace corvex
