#pragma once

#include <cstdint>

#include "corvex/interfaces/IContactCenterGroups_adaptor.h"
#include "corvex/shell/DirectoryObject.h"
#include "corvex/shell/DirectoryRows.h"

namespace corvex {

class Corvex;
class EngineModule;

// The contact-center groups by caption. Each GetContactCenterGroup makes a new
// ContactCenterGroup with its agents as they are at that moment. The root
// object makes it, loads it and reloads it after each refresh of the groups.
class ContactCenterGroups final : public DirectoryObject<com::velmora::CorvexAPI::IContactCenterGroups_adaptor> {
public:
    ContactCenterGroups(platform::automation::Server& server, EngineModule& module, Corvex& root);
    ~ContactCenterGroups() override;

    // Reads the rows (again); true when the read succeeded.
    bool Load();
    void Detach() { root_ = nullptr; }

private:
    std::int32_t Count() override;
    sdbus::ObjectPath GetContactCenterGroup(const std::int32_t& index) override;
    bool Refresh() override;

    EngineModule& module_;
    Corvex* root_;
    DirectoryRows rows_;
};

}  // namespace corvex
