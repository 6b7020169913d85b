#pragma once

#include <cstdint>

#include "corvex/interfaces/IPublicAddressBook_adaptor.h"
#include "corvex/shell/DirectoryObject.h"
#include "corvex/shell/DirectoryRows.h"

namespace corvex {

class Corvex;
class EngineModule;

// The signed-in user's public address book: its entries in the order of its
// sort type (first name at creation), handed out one by one as read-only
// user-data objects with their online status. The root object makes it, loads
// it and reloads it after each public-address-book refresh; the order of the
// last Sort holds through those reloads.
class PublicAddressBook final : public DirectoryObject<com::velmora::CorvexAPI::IPublicAddressBook_adaptor> {
public:
    PublicAddressBook(platform::automation::Server& server, EngineModule& module, Corvex& root);
    ~PublicAddressBook() override;

    // Reads the rows (again) for the root's user; true when the read succeeded.
    bool Load();
    // The root is going: the book stays with its clients, without one.
    void Detach() { root_ = nullptr; }

private:
    std::int32_t Count() override;
    bool Sort(const std::int32_t& sortType) override;
    bool Refresh() override;
    sdbus::ObjectPath GetUser(const std::int32_t& index) override;

    EngineModule& module_;
    Corvex* root_;
    std::int32_t sortType_ = 1;
    DirectoryRows rows_;
};

}  // namespace corvex
