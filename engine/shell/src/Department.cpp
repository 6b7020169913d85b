/*
 * Exposes one department on the bus and hands out its users. Load fills the row set from the
 * address book for the department's id and the user's id, so it has to run before GetUser can find
 * anyone. GetUser takes a one-based index and builds the user object from that row.
 */
#include "corvex/shell/Department.h"

#include "corvex/cache/Cache.h"
#include "corvex/shell/EngineModule.h"

namespace corvex {

Department::Department(platform::automation::Server& server, EngineModule& module, GroupHeading heading,
                       const ctl::GlobalUniqueId& userId)
    : DirectoryObject(server, "Department"), module_(module), heading_(std::move(heading)), userId_(userId)
{
    // Registering in this constructor rather than in a base class keeps bus calls away from a
    // half-built object.
    registerAdaptor();
}

Department::~Department()
{
    unregisterAdaptor();
}

bool Department::Load()
{
    ctl::String owner;
    userId_.ToString(owner);
    // Public entries (type 1) by first name (sort 1).
    return rows_.AfterRead(module_.GetCache().ReadAddressBook(heading_.id, 1, 1, owner, rows_.Rows()));
}

std::int32_t Department::Count()
{
    return rows_.Count();
}

// A department keeps the order and the members it was made with.
bool Department::Sort(const std::int32_t&)
{
    CheckCaller();
    return false;
}

bool Department::Refresh()
{
    CheckCaller();
    return false;
}

sdbus::ObjectPath Department::GetUser(const std::int32_t& index)
{
    CheckCaller();
    return HandOutToCaller(rows_.ReadUser(index, Owner(), module_.GetUserDataReader(), true));
}

}  // namespace corvex
