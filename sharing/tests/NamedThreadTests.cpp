// The library's own thread model: named threads, joins, and conditions that
// wake their latest waiter first.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ctl/Event.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/threads/NamedThread.h"
#include "testbed/common/Patience.h"

namespace glimra {

namespace {

class CountingThread : public NamedThread {
public:
    explicit CountingThread(ctl::Event* release = nullptr) : NamedThread("Counting"), release_(release) {}
    // Run uses members of this class, so the join must happen here: by the time a base destructor
    // runs, they are already destroyed.
    ~CountingThread() override { Join(); }
    void Run() override
    {
        ++runs;
        self = Self();
        if (release_ != nullptr) release_->Wait();
    }

    std::atomic<int> runs{0};
    NamedThread* self = nullptr;

private:
    ctl::Event* release_;
};

class SelfDeletingThread : public NamedThread {
public:
    // Run is not overridden. The event is set from the destructor, so a successful wait on it
    // proves that the object was deleted.
    explicit SelfDeletingThread(ctl::Event& done) : done_(done) { SetDeleteAfterRun(); }
    ~SelfDeletingThread() override { done_.Set(); }

private:
    ctl::Event& done_;
};

TEST(NamedThread, StartsOnceJoinsOnceAndKnowsItself)
{
    CountingThread thread;
    EXPECT_EQ(thread.Name(), "Counting");
    EXPECT_EQ(thread.GetState(), NamedThread::Created);
    thread.Start();
    EXPECT_NE(thread.Id(), 0u);
    // The second Start must not run the body again, whether the first run is still going or has
    // ended; the count of 1 below shows it.
    thread.Start();
    EXPECT_EQ(thread.Join(), &thread);
    EXPECT_EQ(thread.GetState(), NamedThread::Stopped);
    EXPECT_EQ(thread.Join(), &thread);
    EXPECT_EQ(thread.runs, 1);
    EXPECT_EQ(thread.self, &thread);
}

TEST(NamedThread, JoinWaitsForTheBody)
{
    // Declared before the thread and so destroyed after it: the thread's destructor joins a body
    // that uses this event.
    ctl::Event release(false, true);
    CountingThread thread(&release);
    thread.Start();
    std::atomic<bool> joined{false};
    std::thread joiner([&] {
        thread.Join();
        joined = true;
    });
    // Holds whatever the timing, as the body cannot end before release is set.
    EXPECT_FALSE(joined);
    release.Set();
    joiner.join();
    EXPECT_TRUE(joined);
    EXPECT_EQ(thread.GetState(), NamedThread::Stopped);
}

TEST(NamedThread, ThreadThatFreesItselfCannotBeJoined)
{
    ctl::Event done(false, true);
    auto* thread = new SelfDeletingThread(done);
    try {
        thread->Join();
        FAIL() << "joined a self-deleting thread";
    } catch (const GlimraException& error) {
        EXPECT_EQ(error.Category(), 36);
        EXPECT_EQ(error.Code(), 97);
    }
    // From here on the pointer must not be used, since the thread may already have deleted the
    // object.
    thread->Start();
    EXPECT_EQ(done.Wait(testbed::PatienceMs), ctl::WaitObject0);
}

TEST(NamedThread, ForeignThreadGetsANativeObjectOfItsOwn)
{
    NamedThread* mainObject = NamedThread::Self();
    EXPECT_EQ(mainObject->Name(), "DummyWindow5");
    EXPECT_EQ(mainObject->GetState(), NamedThread::Native);
    EXPECT_EQ(NamedThread::Self(), mainObject);
    NamedThread* otherObject = nullptr;
    std::thread other([&] { otherObject = NamedThread::Self(); });
    other.join();
    EXPECT_NE(otherObject, mainObject);
}

TEST(ThreadCondition, SignalWakesTheLatestWaiterFirst)
{
    ThreadMutex mutex;
    ThreadCondition condition(mutex);
    std::atomic<int> waiting{0};
    std::vector<int> woken;
    auto waiter = [&](int id) {
        ThreadMutexLock guard(mutex);
        // Counted with the mutex held, so once the test has seen the count and then gets the mutex
        // itself, this waiter must have let it go inside Wait and is queued.
        ++waiting;
        condition.Wait();
        woken.push_back(id);
    };
    std::thread first(waiter, 1);
    while (waiting < 1) std::this_thread::yield();
    {
        // The first waiter has pushed itself once it released the mutex.
        ThreadMutexLock guard(mutex);
    }
    std::thread second(waiter, 2);
    while (waiting < 2) std::this_thread::yield();
    {
        ThreadMutexLock guard(mutex);
        condition.Signal();
    }
    // Joining the second waiter before the next Signal fixes the order in woken. Had the first
    // waiter been woken instead, this join would not return.
    second.join();
    {
        ThreadMutexLock guard(mutex);
        condition.Signal();
    }
    first.join();
    EXPECT_EQ(woken, (std::vector<int>{2, 1}));
}

}  // namespace

}  // namespace glimra
