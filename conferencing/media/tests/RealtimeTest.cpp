// The voice threads' priority: real time taken directly where the thread may,
// else asked of the desktop's real-time broker (a double of it on the test's
// private bus, standing in for the system bus), else a raised nice level,
// else nothing, quietly.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conferencing/media/Realtime.h"

namespace conferencing::media {
namespace {

constexpr const char* kBroker = "org.freedesktop.RealtimeKit1";

// The broker as the desktop runs it: it grants a thread real time (up to its
// highest priority, to a process whose real-time CPU time is bounded as it
// asks) or a raised nice level, and sets it when it can.
class BrokerDouble {
public:
    // One call as the broker received it. `value` is the priority or the nice level: 64 signed
    // bits hold both the unsigned 32-bit one and the negative other.
    struct Asked {
        std::string method;
        std::uint64_t thread;
        std::int64_t value;
    };

    // Takes the broker's name on the bus, fills the object, and only then starts the loop that
    // serves it on a thread of its own; started earlier, it could show callers a half-made object.
    // The three bounds are both reported as properties and enforced by the methods, so a caller
    // that keeps to them is refused only where a grant flag is off.
    BrokerDouble(bool grantsRealtime, bool grantsNice, std::int32_t highest, std::int32_t leastNice,
                 std::int64_t cpuBound)
        : grantsRealtime_(grantsRealtime), grantsNice_(grantsNice)
    {
        connection_ = sdbus::createSessionBusConnection(kBroker);
        object_ = sdbus::createObject(*connection_, "/org/freedesktop/RealtimeKit1");
        object_->registerMethod("MakeThreadRealtime")
            .onInterface(kBroker)
            .implementedAs([this, highest, cpuBound](std::uint64_t thread, std::uint32_t priority) {
                // Noted before it is judged, so refused calls are on the list too.
                Ask({"MakeThreadRealtime", thread, priority});
                rlimit limit{};
                // The limit belongs to the process, and this double shares the process of the
                // thread that asks, so it can read it directly. With bounds of 3 and 100000,
                // priority 4 is refused, and so is priority 3 while the limit is infinite or above
                // 100000 microseconds.
                getrlimit(RLIMIT_RTTIME, &limit);
                if (!grantsRealtime_ || priority > static_cast<std::uint32_t>(highest) ||
                    limit.rlim_max == RLIM_INFINITY || limit.rlim_max > static_cast<rlim_t>(cpuBound))
                    throw sdbus::Error("org.freedesktop.DBus.Error.AccessDenied", "refused");
                sched_param param{};
                param.sched_priority = static_cast<int>(priority);
                // Linux takes a thread's id here and changes that thread alone. The result is not
                // looked at: where the process may not do this, the reply still grants and the
                // thread stays as it was.
                sched_setscheduler(static_cast<pid_t>(thread), SCHED_RR | SCHED_RESET_ON_FORK, &param);
            });
        object_->registerMethod("MakeThreadHighPriority")
            .onInterface(kBroker)
            .implementedAs([this, leastNice](std::uint64_t thread, std::int32_t nice) {
                Ask({"MakeThreadHighPriority", thread, nice});
                // A lower number is a higher priority: with a least level of -8, -8 passes and -9
                // is refused.
                if (!grantsNice_ || nice < leastNice)
                    throw sdbus::Error("org.freedesktop.DBus.Error.AccessDenied", "refused");
                setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice);
            });
        object_->registerProperty("MaxRealtimePriority").onInterface(kBroker).withGetter([highest] {
            return highest;
        });
        object_->registerProperty("MinNiceLevel").onInterface(kBroker).withGetter([leastNice] { return leastNice; });
        object_->registerProperty("RTTimeUSecMax").onInterface(kBroker).withGetter([cpuBound] { return cpuBound; });
        object_->finishRegistration();
        connection_->enterEventLoopAsync();
    }
    // Stops the serving thread before the members go. Its handlers use the lock and the list,
    // which are destroyed before the object and the connection.
    ~BrokerDouble() { connection_->leaveEventLoop(); }

    // Returns a copy made under the lock, since the handlers add to the list on the bus thread.
    std::vector<Asked> AskedSoFar()
    {
        std::lock_guard guard(lock_);
        return asked_;
    }

private:
    void Ask(Asked asked)
    {
        std::lock_guard guard(lock_);
        asked_.push_back(std::move(asked));
    }

    bool grantsRealtime_;
    bool grantsNice_;
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
    std::mutex lock_;
    std::vector<Asked> asked_;
};

// What a thread got, and how it runs afterwards.
struct Raised {
    PriorityGrant grant;
    pid_t thread = 0;
    int policy = -1;
    int realtimePriority = 0;
    int nice = 0;
    bool childOrdinary = false;  // a process it forks runs as an ordinary one
};

// Without the capability to set its own scheduling (capabilities are a
// thread's own), with RLIMIT_RTPRIO and RLIMIT_NICE at 0, as a desktop user's
// thread is.
bool DropSchedulingPrivilege()
{
    // A pid of 0 in the header means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // Version 3 keeps the capabilities in two 32-bit words. CAP_SYS_NICE is 23, so bit 23 of word
    // 0 is cleared. It leaves the permitted set as well, because a capability still permitted
    // could be made effective again.
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    data[CAP_SYS_NICE / 32].permitted &= ~(1u << (CAP_SYS_NICE % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

// Raises a thread made for the purpose and reports how it ran. A dropped capability does not come
// back and a raised priority would last, so neither may touch the test's own thread. The join
// comes before the return, so the caller reads a finished result.
Raised RaiseOnANewThread(bool unprivileged)
{
    Raised raised;
    std::thread([&] {
        if (unprivileged && !DropSchedulingPrivilege()) {
            ADD_FAILURE() << "the thread kept its capability to set its scheduling";
            return;
        }
        raised.thread = gettid();
        raised.grant = RaiseThreadPriority();
        // The kernel reports the reset-on-fork flag together with the policy; without it the value
        // compares with plain SCHED_RR and SCHED_OTHER.
        raised.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
        sched_param param{};
        sched_getparam(0, &param);
        raised.realtimePriority = param.sched_priority;
        raised.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(raised.thread));
        // The child answers by its exit code, 0 when it runs as SCHED_OTHER. It leaves by _exit
        // because it is a copy of the test program and must not run that program's exit handlers
        // or flush its output again.
        const pid_t child = fork();
        if (child == 0)
            _exit((sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) == SCHED_OTHER ? 0 : 1);
        int status = 1;
        raised.childOrdinary = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                               WEXITSTATUS(status) == 0;
    }).join();
    return raised;
}

class RealtimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_NE(bus, nullptr) << "run on a private session bus (testsupport/with-session-bus)";
        // The test's bus stands in for the system bus, where the broker lives.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus, 1);
        // Only the soft limits go to 0. The hard ones stay, so TearDown can put the old values
        // back without privilege. Index 0 keeps RLIMIT_RTPRIO, index 1 RLIMIT_NICE.
        for (const int resource : {RLIMIT_RTPRIO, RLIMIT_NICE}) {
            getrlimit(resource, &kept_[resource == RLIMIT_NICE]);
            rlimit none = kept_[resource == RLIMIT_NICE];
            none.rlim_cur = 0;
            setrlimit(resource, &none);
        }
    }
    void TearDown() override
    {
        setrlimit(RLIMIT_RTPRIO, &kept_[0]);
        setrlimit(RLIMIT_NICE, &kept_[1]);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    rlimit kept_[2] = {};
};

TEST_F(RealtimeTest, AThreadThatMayTakesRealTimeItselfWithItsCpuTimeBounded)
{
    const Raised raised = RaiseOnANewThread(false);
    // With the soft RLIMIT_RTPRIO at 0, real time takes CAP_SYS_NICE, which an ordinary user's
    // process lacks; the test is then skipped, not failed.
    if (raised.grant.priority != ThreadPriority::RealTime)
        GTEST_SKIP() << "this process may not set real-time scheduling: " << raised.grant.how;
    EXPECT_EQ(raised.grant.how, "SCHED_RR 4");
    EXPECT_EQ(raised.policy, SCHED_RR);
    EXPECT_EQ(raised.realtimePriority, kVoiceRealtimePriority);
    EXPECT_TRUE(raised.childOrdinary) << "a child of the voice thread inherited real time";
    // RLIMIT_RTTIME is the process's, so it can still be read after the raised thread has ended.
    // It bounds the CPU time a real-time thread may use without a blocking call.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &limit), 0);
    EXPECT_LE(limit.rlim_max, static_cast<rlim_t>(kRealtimeCpuMicroseconds));
    EXPECT_LE(limit.rlim_cur, limit.rlim_max);
}

TEST_F(RealtimeTest, TheThreadsOfSoundStreamsAreRaisedAndNoOthers)
{
    // A stream's thread as ALSA's pulse plugin names it, and another.
    std::mutex lock;
    // Signals both ways: that an id is there, and that the threads may end. Both kinds of waiter
    // share it, hence notify_all and a predicate in each wait.
    std::condition_variable done;
    bool ending = false;
    pid_t ids[2] = {0, 0};
    // Names the thread before publishing its id, so once both ids are seen both names are set. The
    // wait gives up the lock, which lets the other thread in, and keeps the thread alive until
    // `ending`.
    const auto run = [&](int n, const char* name) {
        pthread_setname_np(pthread_self(), name);
        std::unique_lock guard(lock);
        ids[n] = gettid();
        done.notify_all();
        done.wait(guard, [&] { return ending; });
    };
    std::thread stream(run, 0, "threaded-ml");
    std::thread other(run, 1, "zarno-other");
    {
        std::unique_lock guard(lock);
        done.wait(guard, [&] { return ids[0] != 0 && ids[1] != 0; });
    }
    RaiseSoundStreamThreads();
    // Read while both threads still wait; once a thread has ended, its id no longer names it.
    const int streamPolicy = sched_getscheduler(ids[0]) & ~SCHED_RESET_ON_FORK;
    const int otherPolicy = sched_getscheduler(ids[1]) & ~SCHED_RESET_ON_FORK;
    {
        std::lock_guard guard(lock);
        ending = true;
    }
    done.notify_all();
    stream.join();
    other.join();
    // Finds out whether this process may set real time at all. It comes after the joins, because
    // the skip returns from the test, and destroying a std::thread that is still joinable ends the
    // program.
    const Raised raised = RaiseOnANewThread(false);
    if (raised.grant.priority != ThreadPriority::RealTime)
        GTEST_SKIP() << "this process may not set real-time scheduling: " << raised.grant.how;
    EXPECT_EQ(streamPolicy, SCHED_RR);
    EXPECT_EQ(otherPolicy, SCHED_OTHER);
}

TEST_F(RealtimeTest, AThreadThatMayNotAsksTheBrokerAndElseRunsAsItWas)
{
    struct Case {
        const char* what;
        bool broker;
        bool grantsRealtime;
        bool grantsNice;
        ThreadPriority expected;
        std::string how;
        std::vector<std::string> asked;
    };
    // Real time is asked for first, and the nice level only after a refusal, so the granted case
    // lists a single call. An empty `how` leaves the text unchecked.
    const Case cases[] = {
        {"the broker grants real time, at most at its highest priority", true, true, true, ThreadPriority::RealTime,
         "SCHED_RR 3 from the real-time broker", {"MakeThreadRealtime"}},
        {"the broker grants a raised nice level only", true, false, true, ThreadPriority::Raised,
         "nice -8 from the real-time broker", {"MakeThreadRealtime", "MakeThreadHighPriority"}},
        {"the broker refuses both", true, false, false, ThreadPriority::Ordinary, "", {"MakeThreadRealtime", "MakeThreadHighPriority"}},
        {"no broker on the bus", false, false, false, ThreadPriority::Ordinary, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Its highest priority 3, its least nice level -8, its CPU bound 100 ms.
        std::unique_ptr<BrokerDouble> broker;
        // The double lives for one case, so the name on the bus is free again before the next case
        // claims it or does without it.
        if (c.broker)
            broker = std::make_unique<BrokerDouble>(c.grantsRealtime, c.grantsNice, 3, -8, 100000);
        const Raised raised = RaiseOnANewThread(true);
        EXPECT_EQ(raised.grant.priority, c.expected) << raised.grant.how;
        if (!c.how.empty()) {
            EXPECT_EQ(raised.grant.how, c.how);
        }
        std::vector<std::string> asked;
        for (const auto& [method, thread, value] : broker ? broker->AskedSoFar() : std::vector<BrokerDouble::Asked>{}) {
            asked.push_back(method);
            // The broker can act only on the thread it is told of, so the call must carry the
            // kernel's id of the raised thread, not that of the process.
            EXPECT_EQ(thread, static_cast<std::uint64_t>(raised.thread)) << method;
            EXPECT_EQ(value, method == "MakeThreadRealtime" ? 3 : -8) << method;
        }
        EXPECT_EQ(asked, c.asked);
        if (c.expected == ThreadPriority::RealTime) {
            // The limit has to come down to the broker's 100 ms before the call; the double
            // refuses a thread whose process is not bounded yet.
            rlimit limit{};
            ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &limit), 0);
            EXPECT_LE(limit.rlim_max, 100000u);
            // The broker sets the thread's scheduling where it may.
            if (raised.policy == SCHED_RR) {
                EXPECT_EQ(raised.realtimePriority, 3);
            }
        }
        // A new thread takes its creator's policy and nice level, so these values hold when the
        // test program itself runs as an ordinary process at nice 0.
        if (c.expected == ThreadPriority::Ordinary) {
            EXPECT_EQ(raised.policy, SCHED_OTHER);
            EXPECT_EQ(raised.nice, 0);
        }
    }
}

TEST_F(RealtimeTest, NoSystemBusAtAllLeavesTheThreadAsItWas)
{
    // Here the connection itself fails, whereas without a broker the bus still answers. The
    // failure has to stay inside the raise: an exception leaving the thread's function would end
    // the program.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zarno-no-bus", 1);
    const Raised raised = RaiseOnANewThread(true);
    EXPECT_EQ(raised.grant.priority, ThreadPriority::Ordinary) << raised.grant.how;
    EXPECT_EQ(raised.policy, SCHED_OTHER);
}

}  // namespace
}  // namespace conferencing::media
