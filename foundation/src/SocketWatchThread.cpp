/*
 * Runs a control unit's watch loop and tells the unit of a stop.
 */
#include "ctl/SocketWatchThread.h"

#include "ctl/SocketControlUnit.h"

namespace ctl {

void SocketWatchThread::Run()
{
    unit_.Watch();
}

void SocketWatchThread::OnStop()
{
    unit_.MarkStopped();
}

}  // namespace ctl
