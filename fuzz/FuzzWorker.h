// A connection run on the fuzzer's own thread: made while a
// NetworkConnection::WithoutWorkers lives, it has no worker, and the fuzzer
// plays that worker's part. No thread, and no hand-off between threads, per
// input.
#pragma once

#include <cstdlib>

#include "jobs/NetworkConnection.h"
#include "jobs/ProcessJob.h"

namespace fuzzing {

// Runs the connection's queued jobs as its worker would, until a close stops
// it, then deletes it as the worker does. A connection whose jobs run out
// without a close would never end (nor be deleted) in the engine: that is a
// fault.
inline void RunUntilClosed(corvex::NetworkConnection* connection)
{
    if (connection->HasWorker())
        std::abort();
    corvex::ProcessJob worker(connection);
    if (worker.RunQueued())
        std::abort();
    connection->ReleaseChannel();
    delete connection;
}

}  // namespace fuzzing
