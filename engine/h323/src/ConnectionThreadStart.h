#pragma once

#include "h323/H323Connection.h"
#include "h323/H323Transport.h"
#include "ctl/Thread.h"

namespace h323 {

// Starts a thread that serves one transport of a connection: the transport
// names the thread and the connection counts it before it runs, so the cleaner
// cannot delete the connection under it. When no thread can be started the
// call ends with a transport failure, both counts are undone and false is
// returned; the caller, never handed over, deletes itself.
inline bool StartConnectionThread(ctl::Thread& thread, H323Connection& connection, H323Transport& transport)
{
    transport.SetThread(&thread);
    connection.EnterThread();
    if (thread.Start() != 0)
        return true;
    transport.SetThread(nullptr);
    connection.ClearCall(eEndedByTransportFail);
    connection.LeaveThread();
    return false;
}

}  // namespace h323
