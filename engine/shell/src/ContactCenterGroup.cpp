/*
 * Serves the agents of one contact center group from rows read out of the cache. Load fills the
 * rows for the group's id; Count and GetAgent then work on them until the next Load.
 */
#include "corvex/shell/ContactCenterGroup.h"

#include "corvex/cache/Cache.h"
#include "corvex/shell/EngineModule.h"

namespace corvex {

ContactCenterGroup::ContactCenterGroup(platform::automation::Server& server, EngineModule& module,
                                       GroupHeading heading)
    : DirectoryObject(server, "ContactCenterGroup"), module_(module), heading_(std::move(heading))
{
    // Comes last, once heading_ is set, as calls can arrive from here on.
    registerAdaptor();
}

ContactCenterGroup::~ContactCenterGroup()
{
    unregisterAdaptor();
}

bool ContactCenterGroup::Load()
{
    // By first name (sort 1).
    return rows_.AfterRead(module_.GetCache().ReadGroupAgents(heading_.id, 1, rows_.Rows()));
}

std::int32_t ContactCenterGroup::Count()
{
    return rows_.Count();
}

sdbus::ObjectPath ContactCenterGroup::GetAgent(const std::int32_t& index)
{
    CheckCaller();
    return HandOutToCaller(rows_.ReadUser(index, Owner(), module_.GetUserDataReader(), false));
}

}  // namespace corvex
