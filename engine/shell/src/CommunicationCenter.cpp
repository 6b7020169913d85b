/*
 * Gives clients the communication center's departments and passes their availability requests to
 * the owning status, which sends them on.
 */
#include "corvex/shell/CommunicationCenter.h"

#include "corvex/shell/Status.h"

namespace corvex {

CommunicationCenter::CommunicationCenter(platform::automation::Server& server, Status* status)
    : HeldObject(server, "CommunicationCenter", server.NextSerial()), status_(status)
{
}

std::tuple<std::string, std::string> CommunicationCenter::GetDepartment(const std::int32_t& vIndex)
{
    CheckCaller();
    // Indices start at 1: with three departments, 1 to 3 read elements 0 to 2, and 4 fails. 0
    // needs its own test, as it would pass the size check.
    if (vIndex < 1 || static_cast<std::size_t>(vIndex) > departments_.size())
        Fail(platform::automation::E_FAIL, "There is no department " + std::to_string(vIndex) + ".");
    const DepartmentData& department = departments_[static_cast<std::size_t>(vIndex) - 1];
    return {department.caption, department.description};
}

void CommunicationCenter::ChangeAvailableStatus(const bool& vAvailable)
{
    CheckCaller();
    if (!status_)
        Fail(platform::automation::E_FAIL, "The communication center no longer belongs to a status.");
    status_->ChangeCommunicationCenterAvailability(vAvailable);
}

}  // namespace corvex
