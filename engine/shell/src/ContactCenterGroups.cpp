/*
 * Lists the contact center groups from cached rows and makes a new group object for each valid
 * request. Refresh only asks the shell for new data; the root calls Load when a successful answer
 * arrives.
 */
#include "corvex/shell/ContactCenterGroups.h"

#include "corvex/cache/Cache.h"
#include "corvex/shell/ContactCenterGroup.h"
#include "corvex/shell/Corvex.h"
#include "corvex/shell/EngineModule.h"

namespace corvex {

ContactCenterGroups::ContactCenterGroups(platform::automation::Server& server, EngineModule& module, Corvex& root)
    : DirectoryObject(server, "ContactCenterGroups"), module_(module), root_(&root)
{
    registerAdaptor();
}

ContactCenterGroups::~ContactCenterGroups()
{
    unregisterAdaptor();
}

bool ContactCenterGroups::Load()
{
    return rows_.AfterRead(module_.GetCache().ReadContactCenterGroups(rows_.Rows()));
}

std::int32_t ContactCenterGroups::Count()
{
    return rows_.Count();
}

sdbus::ObjectPath ContactCenterGroups::GetContactCenterGroup(const std::int32_t& index)
{
    CheckCaller();
    if (!rows_.MoveTo(index))
        return HandOutToCaller(nullptr);
    // The heading is taken from the current row, so MoveTo has to succeed first.
    auto* group = new ContactCenterGroup(Owner(), module_, GroupHeading::FromRow(rows_.Rows()));
    group->Load();
    return HandOutToCaller(group);
}

bool ContactCenterGroups::Refresh()
{
    CheckCaller();
    // A client can hold this object after the root is gone; then nothing is sent.
    if (root_)
        module_.Shell().RefreshContactCenterGroups(NewRootRequest(*root_));
    return false;
}

}  // namespace corvex
