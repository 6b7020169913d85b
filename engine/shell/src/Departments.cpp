/*
 * Lists the departments of the root object's user on the bus and opens them one at a time. Load
 * reads the rows; GetDepartment moves to a one-based index, copies that row's heading and builds a
 * Department from it. Until a Load has brought rows, an index yields a null object.
 */
#include "corvex/shell/Departments.h"

#include "corvex/cache/Cache.h"
#include "corvex/shell/Corvex.h"
#include "corvex/shell/Department.h"
#include "corvex/shell/EngineModule.h"

namespace corvex {

Departments::Departments(platform::automation::Server& server, EngineModule& module, Corvex& root)
    : DirectoryObject(server, "Departments"), module_(module), root_(&root)
{
    registerAdaptor();
}

Departments::~Departments()
{
    unregisterAdaptor();
}

bool Departments::Load()
{
    if (!root_)
        return false;
    ctl::String owner;
    root_->UserId().ToString(owner);
    return rows_.AfterRead(module_.GetCache().ReadDepartments(owner, rows_.Rows()));
}

std::int32_t Departments::Count()
{
    return rows_.Count();
}

sdbus::ObjectPath Departments::GetDepartment(const std::int32_t& index)
{
    CheckCaller();
    if (!root_)
        Fail(platform::automation::E_POINTER, "The departments have no root object.");
    if (!rows_.MoveTo(index))
        return HandOutToCaller(nullptr);
    auto* department = new Department(Owner(), module_, GroupHeading::FromRow(rows_.Rows()), root_->UserId());
    // The department reads its member rows before the caller gets it, because its own Refresh and
    // Sort load nothing later.
    department->Load();
    return HandOutToCaller(department);
}

}  // namespace corvex
