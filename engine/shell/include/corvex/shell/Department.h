#pragma once

#include <cstdint>
#include <string>

#include "ctl/GlobalUniqueId.h"
#include "corvex/interfaces/IDepartment_adaptor.h"
#include "corvex/shell/DirectoryObject.h"
#include "corvex/shell/DirectoryRows.h"

namespace corvex {

class EngineModule;

// One department as IDepartments.GetDepartment found it, with its members by
// first name, handed out as read-only user-data objects with their online
// status. A snapshot: later refreshes do not change it.
class Department final : public DirectoryObject<com::velmora::CorvexAPI::IDepartment_adaptor> {
public:
    Department(platform::automation::Server& server, EngineModule& module, GroupHeading heading,
               const ctl::GlobalUniqueId& userId);
    ~Department() override;

    // Reads the members of the department.
    bool Load();

private:
    std::int32_t DepartmentID() override { return heading_.id; }
    std::string Caption() override { return heading_.caption; }
    std::string Description() override { return heading_.description; }
    std::int32_t Count() override;
    bool Sort(const std::int32_t& sortType) override;
    bool Refresh() override;
    sdbus::ObjectPath GetUser(const std::int32_t& index) override;

    EngineModule& module_;
    GroupHeading heading_;
    ctl::GlobalUniqueId userId_;
    DirectoryRows rows_;
};

}  // namespace corvex
