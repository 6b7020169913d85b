#pragma once

#include <cstdint>

#include "corvex/interfaces/IPrivateAddressBook_adaptor.h"
#include "corvex/shell/DirectoryObject.h"
#include "corvex/shell/DirectoryRows.h"

namespace corvex {

class EngineModule;

// The private address book: the cached private entries, by last name when it is
// made and in the order of the last Sort afterwards, handed out as read-only
// user-data objects without online status. Its Refresh only reads the cache
// again.
class PrivateAddressBook final : public DirectoryObject<com::velmora::CorvexAPI::IPrivateAddressBook_adaptor> {
public:
    PrivateAddressBook(platform::automation::Server& server, EngineModule& module);
    ~PrivateAddressBook() override;

    // Reads the rows (again); true when the read succeeded.
    bool Load();

private:
    std::int32_t Count() override;
    sdbus::ObjectPath GetUser(const std::int32_t& index) override;
    bool Sort(const std::int32_t& sortType) override;
    bool Refresh() override;

    EngineModule& module_;
    std::int32_t sortType_ = 2;
    DirectoryRows rows_;
};

}  // namespace corvex
