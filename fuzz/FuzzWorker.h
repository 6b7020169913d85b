// A connection run on the fuzzer's own thread: made while a
// NetworkConnection::WithoutWorkers lives, it has no worker, and the fuzzer
// plays that worker's part. No thread, and no hand-off between threads, per
// input.
#pragma once

#include <cstdlib>

#include "corvex/jobs/NetworkConnection.h"
#include "corvex/jobs/ProcessJob.h"

namespace fuzzing {

// Runs the connection's queued jobs (and those they queue) as its worker
// would; true when they closed it, and then deletes it as the worker does.
inline bool RunQueued(corvex::NetworkConnection* connection)
{
    if (connection->HasWorker())
        std::abort();
    corvex::ProcessJob worker(connection);
    if (worker.RunQueued())
        return false;
    connection->ReleaseChannel();
    delete connection;
    return true;
}

// Runs the connection until its close, and deletes it. A connection whose
// jobs run out without a close would never end (nor be deleted) in the
// engine: that is a fault.
inline void RunUntilClosed(corvex::NetworkConnection* connection)
{
    if (!RunQueued(connection))
        std::abort();
}

}  // namespace fuzzing
