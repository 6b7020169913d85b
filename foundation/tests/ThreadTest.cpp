/*
 * Runs real threads against the threading primitives: the hook order and self-deletion of a thread
 * object, waits on several objects and on poll descriptors, and the ownership and reset rules of
 * mutexes, events and critical sections. The thread tests pass a trace and an event by reference
 * to a heap object, which records its hooks and sets the event from its destructor; the test reads
 * the trace only after waiting for that event. In the wait tests the checks build on signals that
 * earlier checks took or left, so their order matters.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ReportLog.h"
#include "WaitBlocked.h"
#include "ctl/CriticalSection.h"
#include "ctl/Event.h"
#include "ctl/MultipleObjectsLock.h"
#include "ctl/Mutex.h"
#include "ctl/NetworkException.h"
#include "ctl/Thread.h"

namespace {

// Asks the kernel for the id, because the tests compare it with the number that Start() returns.
std::uint32_t Gettid()
{
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

// Waits, without a time limit, until the condition holds.
template <typename Condition>
void Until(Condition condition)
{
    while (!condition())
        std::this_thread::yield();
}

// Steps are added on the started thread and read on the test's thread, so both sides hold the
// lock. Each step keeps the id of the thread that ran it.
struct Trace {
    std::mutex lock;
    std::vector<std::pair<std::string, std::uint32_t>> steps;
    void Add(const char* step)
    {
        std::lock_guard guard(lock);
        steps.emplace_back(step, Gettid());
    }
};

// Must be created with new, since it deletes itself when its thread ends. It holds only
// references, so the trace and the event have to outlive it; a test ensures this by waiting for
// the event before it returns.
class TracingThread : public ctl::Thread {
public:
    TracingThread(Trace& trace, ctl::Event& gone) : trace_(trace), gone_(gone) {}
    ~TracingThread() override
    {
        // Recorded before the event is set, because the waiting test may read the steps as soon as
        // it wakes.
        trace_.Add("deleted");
        gone_.Set();
    }

protected:
    void OnStart() override { trace_.Add("OnStart"); }
    void Run() override { trace_.Add("Run"); }
    void OnStop() override { trace_.Add("OnStop"); }

private:
    Trace& trace_;
    ctl::Event& gone_;
};

// Throws from the hook it is told to.
class ThrowingThread : public TracingThread {
public:
    ThrowingThread(Trace& trace, ctl::Event& gone, std::string hook) : TracingThread(trace, gone), hook_(std::move(hook))
    {
    }

protected:
    void OnStart() override { Step("OnStart", [this] { TracingThread::OnStart(); }); }
    void Run() override { Step("Run", [this] { TracingThread::Run(); }); }
    void OnStop() override { Step("OnStop", [this] { TracingThread::OnStop(); }); }

private:
    template <typename Traced>
    void Step(const char* name, Traced traced)
    {
        // The step is traced before the throw, so a failing hook still shows up in the expected
        // order.
        traced();
        // Run throws the library's own exception, which carries a number; the other two hooks
        // throw a standard one, which has none. This covers both kinds of report.
        if (hook_ == name && hook_ == "Run")
            throw ctl::NetworkException::Make(ctl::NetworkException::ReceiveTimeout);
        if (hook_ == name)
            throw std::runtime_error("broken " + hook_);
    }

    std::string hook_;
};

}  // namespace

TEST(Thread, AThrowingHookIsReportedAndTheThreadStillStopsAndEnds)
{
    // A throw from OnStart skips Run, but OnStop and the deletion follow in all three cases.
    const struct {
        const char* hook;
        std::vector<std::string> steps;
        const char* report;
    } cases[] = {
        {"OnStart", {"OnStart", "OnStop", "deleted"}, "Thread OnStart ended by an exception: broken OnStart"},
        {"Run", {"OnStart", "Run", "OnStop", "deleted"}, "Thread Run ended by an exception: Receive timeout expired."},
        {"OnStop", {"OnStart", "Run", "OnStop", "deleted"}, "Thread OnStop ended by an exception: broken OnStop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hook);
        ReportLog reports;
        Trace trace;
        // The first argument is the initial state and the second selects manual reset, here and in
        // the other tests.
        ctl::Event gone(false, true);
        // The pointer is not kept: once started, the object may already have deleted itself.
        ASSERT_NE((new ThrowingThread(trace, gone, c.hook))->Start(), 0u);
        ASSERT_EQ(gone.Wait(), ctl::WaitObject0);
        std::vector<std::string> names;
        {
            std::lock_guard guard(trace.lock);
            for (const auto& step : trace.steps)
                names.push_back(step.first);
        }
        EXPECT_EQ(names, c.steps);
        const auto found = reports.Matching(c.report);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].type, ctl::Report::ErrorType);
        // The report takes its number from the network exception; a standard exception is reported
        // with 0.
        EXPECT_EQ(found[0].number, std::string(c.hook) == "Run" ? ctl::NetworkException::ReceiveTimeout : 0);
    }
}

TEST(Thread, RunsItsHooksInOrderOnTheNewThreadAndDeletesItself)
{
    Trace trace;
    ctl::Event gone(false, true);
    std::uint32_t id = (new TracingThread(trace, gone))->Start();
    ASSERT_NE(id, 0u);
    ASSERT_EQ(gone.Wait(), ctl::WaitObject0);

    std::lock_guard guard(trace.lock);
    std::vector<std::string> names;
    for (const auto& [name, thread] : trace.steps) {
        names.push_back(name);
        // Holds for "deleted" too, so the destructor also runs on the new thread.
        EXPECT_EQ(thread, id) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"OnStart", "Run", "OnStop", "deleted"}));
    EXPECT_NE(id, Gettid());
}

TEST(MultipleObjectsLock, SetObjectGrowsTheNumberInUseButNeverShrinksIt)
{
    ctl::Event a(false, false);
    ctl::MultipleObjectsLock lock(64);
    EXPECT_EQ(lock.Count(), 0);
    lock.SetObject(5, a);
    // The count is the highest index set plus one, so index 5 gives 6 although only one place is
    // filled.
    EXPECT_EQ(lock.Count(), 6);
    lock.SetObject(2, a);
    EXPECT_EQ(lock.Count(), 6);
    lock.SetObject(64, a);  // beyond the capacity
    EXPECT_EQ(lock.Count(), 6);
    // Places 0, 1, 3 and 4 were never set.
    EXPECT_EQ(lock.Wait(false, 0), ctl::WaitFailed);
    // With no object set at all the wait fails at once instead of timing out.
    EXPECT_EQ(ctl::MultipleObjectsLock(3).Wait(false, 0), ctl::WaitFailed);
}

TEST(MultipleObjectsLock, WaitAnswersTheLowestSignalledIndexOrTheTimeOut)
{
    ctl::Event control(false, false);
    ctl::Event data(false, true);
    ctl::Event other(false, false);
    ctl::MultipleObjectsLock lock(3);
    lock.SetObject(0, control);
    lock.SetObject(1, data);
    lock.SetObject(2, other);

    EXPECT_EQ(lock.Wait(false, 20), ctl::WaitTimeout);
    other.Set();
    data.Set();
    // Both data (1) and other (2) are set; the lower index is answered and other keeps its signal,
    // which is taken only after data is reset.
    EXPECT_EQ(lock.Wait(false, 0), 1u);
    EXPECT_EQ(lock.Wait(false, 0), 1u);  // manual reset: still set
    data.Reset();
    EXPECT_EQ(lock.Wait(false, 0), 2u);
    EXPECT_EQ(lock.Wait(false, 0), ctl::WaitTimeout);  // auto reset: taken

    std::thread setter([&] { control.Set(); });
    EXPECT_EQ(lock.Wait(false, ctl::Infinite), 0u);
    setter.join();
}

// A wait that also polls descriptors: a set object comes first, then the
// lowest ready descriptor (Count() + its index); an object set while the
// waiter sleeps in its poll wakes it.
TEST(MultipleObjectsLock, WaitOrDescriptorsAnswersAnObjectBeforeAnyDescriptor)
{
    int first[2], second[2];
    ASSERT_EQ(::pipe2(first, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(second, O_CLOEXEC), 0);
    const pollfd fds[] = {{first[0], POLLIN, 0}, {second[0], POLLIN, 0}};
    ctl::Event stop(false, true);
    ctl::Event wake(false, false);
    ctl::MultipleObjectsLock lock(2);
    lock.SetObject(0, stop);
    lock.SetObject(1, wake);
    char byte = 0;

    EXPECT_EQ(lock.WaitOrDescriptors(fds, 2, 0), ctl::WaitTimeout);
    EXPECT_EQ(lock.WaitOrDescriptors(fds, 2, 20), ctl::WaitTimeout);
    ASSERT_EQ(::write(second[1], "x", 1), 1);
    short ready = 0;
    // Descriptor results start after the objects: Count() is 2 and the second pipe has index 1,
    // which gives 3.
    EXPECT_EQ(lock.WaitOrDescriptors(fds, 2, 0, &ready), 3u);  // looked at even with no time
    EXPECT_EQ(ready, POLLIN);
    ASSERT_EQ(::write(first[1], "x", 1), 1);
    EXPECT_EQ(lock.WaitOrDescriptors(fds, 2, ctl::Infinite), 2u);
    wake.Set();
    // Both pipes are still readable, yet the object wins, and ready is written as 0 because no
    // descriptor was answered.
    EXPECT_EQ(lock.WaitOrDescriptors(fds, 2, ctl::Infinite, &ready), 1u);
    EXPECT_EQ(ready, 0);
    // Empties both pipes, so that the waits below can end only through an event.
    ASSERT_EQ(::read(first[0], &byte, 1), 1);
    ASSERT_EQ(::read(second[0], &byte, 1), 1);

    // The order matters: stop is manual reset and stays set, so if it came first the wait meant
    // for wake would answer 0.
    for (ctl::Event* event : {&wake, &stop}) {
        std::atomic<pid_t> waiter{0};
        std::atomic<bool> done{false};
        std::uint32_t result = 0;
        std::thread thread([&] {
            waiter = static_cast<pid_t>(::syscall(SYS_gettid));
            result = lock.WaitOrDescriptors(fds, 2, ctl::Infinite);
            done = true;
        });
        // Setting the event only once the waiter is blocked tests the wake-up, not the check made
        // on entry.
        WaitBlockedOrDone(waiter, done);
        event->Set();
        thread.join();
        EXPECT_EQ(result, event == &stop ? 0u : 1u);
    }
    // A negative descriptor fails the call, even though stop is still set from the loop and would
    // otherwise be answered with 0.
    const pollfd closed[] = {{-1, POLLIN, 0}};
    EXPECT_EQ(lock.WaitOrDescriptors(closed, 1, 0), ctl::WaitFailed);
    for (int fd : {first[0], first[1], second[0], second[1]})
        ::close(fd);
}

TEST(MultipleObjectsLock, WaitForAllTakesEveryObjectAtOnce)
{
    ctl::Event a(false, false);
    ctl::Event b(false, false);
    ctl::MultipleObjectsLock lock(2);
    lock.SetObject(0, a);
    lock.SetObject(1, b);
    a.Set();
    // Only a is set, so the wait times out and must leave a's signal in place; the next line takes
    // it, which is why a is set again.
    EXPECT_EQ(lock.Wait(true, 0), ctl::WaitTimeout);
    EXPECT_EQ(a.Wait(0), ctl::WaitObject0) << "a waited-for-all object is not taken alone";
    a.Set();
    std::thread setter([&] { b.Set(); });
    EXPECT_EQ(lock.Wait(true, ctl::Infinite), 0u);
    setter.join();
    EXPECT_EQ(a.Wait(0), ctl::WaitTimeout);
    EXPECT_EQ(b.Wait(0), ctl::WaitTimeout);
}

TEST(MultipleObjectsLock, MutexLeftByAnEndedOwnerIsReportedAbandoned)
{
    ctl::Event idle(false, false);
    ctl::Mutex mutex;
    ctl::MultipleObjectsLock lock(2);
    lock.SetObject(0, idle);
    lock.SetObject(1, mutex);
    // The thread ends while it owns the mutex, and the join makes sure of that before the wait
    // below.
    std::thread([&] { ASSERT_EQ(mutex.Wait(), ctl::WaitObject0); }).join();

    EXPECT_EQ(lock.Wait(false, ctl::Infinite), ctl::WaitAbandoned0 + 1);
    // Now ours: taking it again is plain, and it must be released as often.
    EXPECT_EQ(mutex.Wait(0), ctl::WaitObject0);
    // Owned twice by now, once through the abandoned wait and once through the plain one, so the
    // third release is refused.
    EXPECT_TRUE(mutex.Release());
    EXPECT_TRUE(mutex.Release());
    EXPECT_FALSE(mutex.Release());
}

TEST(Mutex, OnlyTheOwnerReleasesItAndOthersWaitForIt)
{
    // Created as owned by this thread, so the other thread can neither release it nor get it
    // within its time limit.
    ctl::Mutex mutex(true);
    std::atomic<std::uint32_t> other{1234};
    std::thread([&] {
        EXPECT_FALSE(mutex.Release());
        other = mutex.Wait(10);
    }).join();
    EXPECT_EQ(other, ctl::WaitTimeout);

    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        ctl::ScopedLock guard(mutex);
        taken = true;
    });
    EXPECT_TRUE(mutex.Release());
    waiter.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(mutex.Wait(0), ctl::WaitObject0);  // released by the guard, not abandoned
    mutex.Release();
}

TEST(Event, AutoResetLetsOneWaiterThroughPerSet)
{
    ctl::Event event(false, false);
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            event.Wait();
            ++through;
        });
    // No need to wait for the waiters to block first: an auto reset event stays set until one wait
    // takes it.
    event.Set();
    Until([&] { return through == 1; });
    EXPECT_EQ(event.Wait(0), ctl::WaitTimeout);  // the waiter took the signal
    event.Set();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(through, 2);
}

TEST(Event, ManualResetLetsEveryWaiterThroughUntilReset)
{
    ctl::Event event(true, true);
    EXPECT_EQ(event.Wait(0), ctl::WaitObject0);
    event.Reset();
    std::vector<std::thread> waiters;
    std::atomic<int> through{0};
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            EXPECT_EQ(event.Wait(), ctl::WaitObject0);
            ++through;
        });
    event.Set();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(through, 3);
    EXPECT_EQ(event.Wait(0), ctl::WaitObject0);
}

TEST(CriticalSection, IsRecursiveAndAGuardLeavesItOnAnException)
{
    ctl::CriticalSection section;
    // Tries from another thread, because the section is recursive and would let its owner in
    // again.
    auto free = [&] {
        bool entered = false;
        std::thread([&] {
            entered = section.TryEnter();
            if (entered)
                section.Leave();
        }).join();
        return entered;
    };
    try {
        ctl::ScopedLock outer(section);
        ctl::ScopedLock inner(section);
        EXPECT_FALSE(free());
        // Unwinding destroys both guards; had only one left the section, the other thread would
        // still be kept out.
        throw std::runtime_error("fails while held");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(free());
}
