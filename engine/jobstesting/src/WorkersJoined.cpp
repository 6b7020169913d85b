// Linked into the test programs that make connections: once every case has
// run, the program waits for the connections' workers to end before it exits,
// so that none still runs while the process's objects are destroyed.
#include <gtest/gtest.h>

#include "corvex/jobs/ProcessJob.h"
#include "testbed/common/Patience.h"

namespace {

class WorkersJoined : public ::testing::Environment {
public:
    void TearDown() override
    {
        EXPECT_TRUE(corvex::ProcessJob::JoinAll(testbed::PatienceMs))
            << "connection workers still run at the end of the tests";
    }
};

::testing::Environment* const joined = ::testing::AddGlobalTestEnvironment(new WorkersJoined);

}  // namespace
