/*
 * Passes a client's change of availability on to the Status behind this object, as long as there
 * is one.
 */
#include "corvex/shell/ContactCenter.h"

#include "corvex/shell/Status.h"

namespace corvex {

ContactCenter::ContactCenter(platform::automation::Server& server, Status* status)
    : HeldObject(server, "ContactCenter", server.NextSerial()), status_(status)
{
}

void ContactCenter::ChangeAvailableStatus(const bool& vAvailable)
{
    CheckCaller();
    // Fail has to leave by throwing, since status_ is dereferenced right after.
    if (!status_)
        Fail(platform::automation::E_FAIL, "The contact center no longer belongs to a status.");
    status_->ChangeContactCenterAvailability(vAvailable);
}

}  // namespace corvex
