#pragma once

#include <cstdint>

#include "corvex/interfaces/IDepartments_adaptor.h"
#include "corvex/shell/DirectoryObject.h"
#include "corvex/shell/DirectoryRows.h"

namespace corvex {

class Corvex;
class EngineModule;

// The signed-in user's departments by caption. Each GetDepartment makes a new
// Department with its members as they are at that moment. The root object
// makes it, loads it and reloads it after each public-address-book refresh.
class Departments final : public DirectoryObject<com::velmora::CorvexAPI::IDepartments_adaptor> {
public:
    Departments(platform::automation::Server& server, EngineModule& module, Corvex& root);
    ~Departments() override;

    // Reads the rows (again) for the root's user; true when the read succeeded.
    bool Load();
    void Detach() { root_ = nullptr; }

private:
    std::int32_t Count() override;
    sdbus::ObjectPath GetDepartment(const std::int32_t& index) override;

    EngineModule& module_;
    Corvex* root_;
    DirectoryRows rows_;
};

}  // namespace corvex
