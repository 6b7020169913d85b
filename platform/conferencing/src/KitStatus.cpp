/*
 * Counts the managers that are ready and signals only when the first one comes and the last one
 * goes.
 */
#include "platform/conferencing/KitStatus.h"

namespace conferencing {

KitStatus& KitStatus::Instance()
{
    static KitStatus status;
    return status;
}

void KitStatus::ManagerReady()
{
    if (++readyManagers_ == 1) {
        emit ReadyChanged(true);
    }
}

void KitStatus::ManagerGone()
{
    if (readyManagers_ > 0 && --readyManagers_ == 0) {
        emit ReadyChanged(false);
    }
}

}  // namespace conferencing
