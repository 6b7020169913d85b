#include "ctl/SocketWatchThread.h"

#include "ctl/SocketControlUnit.h"

namespace ctl {

void SocketWatchThread::Run()
{
    m_unit.Watch();
}

void SocketWatchThread::OnStop()
{
    m_unit.MarkStopped();
}

}  // namespace ctl
