#pragma once

#include <cstdint>
#include <string>

#include "corvex/interfaces/IContactCenterGroup_adaptor.h"
#include "corvex/shell/DirectoryObject.h"
#include "corvex/shell/DirectoryRows.h"

namespace corvex {

class EngineModule;

// One contact-center group as IContactCenterGroups.GetContactCenterGroup found
// it, with its agents by first name, handed out as read-only user-data objects
// without online status. A snapshot: later refreshes do not change it.
class ContactCenterGroup final : public DirectoryObject<com::velmora::CorvexAPI::IContactCenterGroup_adaptor> {
public:
    ContactCenterGroup(platform::automation::Server& server, EngineModule& module, GroupHeading heading);
    ~ContactCenterGroup() override;

    // Reads the agents of the group.
    bool Load();

private:
    std::int32_t GroupID() override { return heading_.id; }
    std::string Caption() override { return heading_.caption; }
    std::string Description() override { return heading_.description; }
    std::int32_t Count() override;
    sdbus::ObjectPath GetAgent(const std::int32_t& index) override;

    EngineModule& module_;
    GroupHeading heading_;
    DirectoryRows rows_;
};

}  // namespace corvex
