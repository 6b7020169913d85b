/*
 * Exercises timers and their shared thread on a clock that only the test moves. A test starts
 * timers, advances the clock and then reads how often each owner was called; the clock returns
 * only when the thread sleeps again, so the counts are final by then. Starts and ends of the
 * thread are observed through trace lines. The fixture installs the clock before a test and gives
 * the old one back once the thread has gone.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestClock.h"
#include "TraceSink.h"
#include "ctl/Event.h"
#include "h323/Timer.h"
#include "h323/TimerThread.h"

namespace h323::testing {
namespace {

const std::string kStarted = "H323\tTimerThread::Run - started timer thread\r\n";
const std::string kExiting = "H323\tTimerThread::Run - exiting timer thread\r\n";

// Counts its time-outs and runs an action with each.
class Owner : public TimerOwner {
public:
    void HandleTimeout() override
    {
        // Counted before the action runs, so an action can read its own number, as the restarting
        // handler below does.
        ++fired;
        if (action)
            action();
    }
    // Atomic because the timer thread counts while the test thread reads.
    std::atomic<int> fired{0};
    std::function<void()> action;
};

// Timers on the test clock. Every test ends with no timer left; the fixture
// then waits for the timer thread to be gone, so that the next test starts
// with none.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetStackClock(&clock); }
    void TearDown() override
    {
        // Stop signals this event. The old clock may return only after that, since the thread
        // waits on the test clock until it ends.
        ctl::Event done(false, false);
        TimerThread::Stop(&done);
        done.Wait();
        SetStackClock(previous_);
    }

    TraceSink sink;
    TestClock clock;

private:
    StackClock* previous_ = nullptr;
};

enum class Op { Start, StartPeriodic, Stop, Advance };

// One action and the total time-outs expected of both timers after it, counted from the start of
// the scenario. Advance moves the clock for both, so its timer index has no effect.
struct Step {
    Op op;
    int timer;
    std::uint32_t ms;
    std::array<int, 2> fired;
};

TEST_F(TimerTest, TimersExpireAfterTheirIntervalOnTheStackClock)
{
    // In the two-timer scenario timer 1 starts at 5000 and is due at 15000, while timer 0 stays
    // due at 20000: 5000 + 9999 + 1 + 4999 + 1. In the 300 ms scenario, stopping the idle timer 1
    // supplies the wake-ups; six rounds make 1800, and 199 + 1 reach 2000.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } scenarios[] = {
        {"a one-shot timer fires once",
         {{Op::Start, 0, 30000, {0, 0}},
          {Op::Advance, 0, 29999, {0, 0}},
          {Op::Advance, 0, 1, {1, 0}},
          {Op::Advance, 0, 60000, {1, 0}}}},
        {"a periodic timer fires each interval until it is stopped",
         {{Op::StartPeriodic, 0, 60000, {0, 0}},
          {Op::Advance, 0, 60000, {1, 0}},
          {Op::Advance, 0, 59999, {1, 0}},
          {Op::Advance, 0, 1, {2, 0}},
          {Op::Advance, 0, 60000, {3, 0}},
          {Op::Stop, 0, 0, {3, 0}},
          {Op::Advance, 0, 120000, {3, 0}}}},
        {"a shorter second timer shortens the wait, and neither is charged time before its start",
         {{Op::Start, 0, 20000, {0, 0}},
          {Op::Advance, 0, 5000, {0, 0}},
          {Op::Start, 1, 10000, {0, 0}},
          {Op::Advance, 0, 9999, {0, 0}},
          {Op::Advance, 0, 1, {0, 1}},
          {Op::Advance, 0, 4999, {0, 1}},
          {Op::Advance, 0, 1, {1, 1}}}},
        {"wake-ups every 300 ms do not delay a 2 s timer",
         {{Op::Start, 0, 2000, {0, 0}},
          {Op::Advance, 0, 300, {0, 0}}, {Op::Stop, 1, 0, {0, 0}},
          {Op::Advance, 0, 300, {0, 0}}, {Op::Stop, 1, 0, {0, 0}},
          {Op::Advance, 0, 300, {0, 0}}, {Op::Stop, 1, 0, {0, 0}},
          {Op::Advance, 0, 300, {0, 0}}, {Op::Stop, 1, 0, {0, 0}},
          {Op::Advance, 0, 300, {0, 0}}, {Op::Stop, 1, 0, {0, 0}},
          {Op::Advance, 0, 300, {0, 0}}, {Op::Stop, 1, 0, {0, 0}},
          {Op::Advance, 0, 199, {0, 0}},
          {Op::Advance, 0, 1, {1, 0}}}},
        {"starting a running timer again runs its full interval",
         {{Op::Start, 0, 1000, {0, 0}},
          {Op::Advance, 0, 600, {0, 0}},
          {Op::Start, 0, 1000, {0, 0}},
          {Op::Advance, 0, 999, {0, 0}},
          {Op::Advance, 0, 1, {1, 0}}}},
        {"a stopped timer does not fire",
         {{Op::Start, 0, 1000, {0, 0}},
          {Op::Advance, 0, 500, {0, 0}},
          {Op::Stop, 0, 0, {0, 0}},
          {Op::Advance, 0, 5000, {0, 0}}}},
    };
    // Counts the scenarios already over, hence the exit traces to wait for: none before the first,
    // one before the second.
    std::size_t ended = 0;
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // Each scenario runs on a thread of its own: the previous one is gone
        // before the next starts, so only one thread ever waits on the clock.
        sink.WaitFor(kExiting, ended++);
        // Declared before the timers and so destroyed after them: no timer outlives the owner it
        // calls.
        std::array<Owner, 2> owners;
        std::array<Timer, 2> timers;
        for (int i = 0; i < 2; ++i)
            timers[i].SetOwner(&owners[i]);
        int step = 0;
        for (const Step& s : scenario.steps) {
            Timer& timer = timers[s.timer];
            switch (s.op) {
            case Op::Start:
            case Op::StartPeriodic:
                timer.SetInterval(s.ms);
                timer.SetOneShot(s.op == Op::Start);
                timer.Start();
                // The thread must have taken in the new timer before the clock moves, or the next
                // advance could be charged wrongly.
                clock.Settle();
                break;
            case Op::Stop:
                timer.Stop();
                clock.Settle();
                break;
            case Op::Advance:
                clock.Advance(s.ms);
                break;
            }
            EXPECT_EQ(owners[0].fired, s.fired[0]) << "step " << step;
            EXPECT_EQ(owners[1].fired, s.fired[1]) << "step " << step;
            ++step;
        }
    }
}

TEST_F(TimerTest, TickCountsDownARunningTimerAndAnswersIdleForAnIdleOne)
{
    Owner owner;
    Timer timer;
    timer.SetOwner(&owner);
    EXPECT_EQ(timer.Tick(5000), Timer::Idle);
    EXPECT_EQ(timer.Remaining(), Timer::Idle);
    EXPECT_FALSE(timer.IsRunning());

    timer.SetInterval(1000);
    timer.Start();
    clock.Settle();
    // The test calls Tick itself and the clock stands still, so these results come from the
    // arithmetic alone: 1000 - 400 leaves 600, and another 600 fires the owner and turns the timer
    // idle.
    EXPECT_EQ(timer.Tick(400), 600u);
    EXPECT_EQ(timer.Tick(600), Timer::Idle);
    EXPECT_EQ(owner.fired, 1);
    EXPECT_FALSE(timer.IsRunning());
}

TEST_F(TimerTest, TheThreadLivesWhileATimerExists)
{
    // Making the first timer starts the thread and destroying the last one ends it, even if the
    // timer never ran.
    std::make_unique<Timer>().reset();
    sink.WaitFor(kExiting, 1);
    EXPECT_EQ(sink.Count(kStarted), 1u);

    Owner owner;
    Timer timer;
    timer.SetOwner(&owner);
    timer.SetInterval(100);
    timer.Start();
    clock.Advance(100);
    EXPECT_EQ(owner.fired, 1);
    EXPECT_EQ(sink.Count(kStarted), 2u);
}

TEST_F(TimerTest, ATimerMadeWhileTheThreadEndsGetsAFreshThread)
{
    auto first = std::make_unique<Timer>();
    // Makes sure the first thread is already asleep in the clock's Wait, where Hold can catch it.
    clock.Settle();
    // The ending thread is kept inside its wait until the new timer runs.
    clock.Hold();
    // This was the last timer, so the thread is woken to end, but the hold keeps it inside Wait
    // while the next timer is made and started.
    first.reset();
    Owner owner;
    Timer timer;
    timer.SetOwner(&owner);
    timer.SetInterval(100);
    timer.Start();
    clock.Release();
    sink.WaitFor(kExiting, 1);
    // The fresh thread counts from the time it starts: it is asleep on the
    // clock before the clock moves.
    clock.Settle();

    clock.Advance(100);
    EXPECT_EQ(owner.fired, 1);
    // Two starts show that the new timer was not left to the thread that was ending.
    EXPECT_EQ(sink.Count(kStarted), 2u);
}

TEST_F(TimerTest, StopEndsTheThreadOnlyWhenNoTimerIsLeft)
{
    Owner owner;
    auto timer = std::make_unique<Timer>();
    timer->SetOwner(&owner);
    ctl::Event done(false, false);
    TimerThread::Stop(&done);
    // Returns although a timer still exists: the event is signalled without the thread ending, as
    // the time-out below and the absent exit trace show.
    done.Wait();
    timer->SetInterval(100);
    timer->Start();
    clock.Advance(100);
    EXPECT_EQ(owner.fired, 1);
    EXPECT_EQ(sink.Count(kExiting), 0u);

    timer.reset();
    sink.WaitFor(kExiting, 1);
}

TEST_F(TimerTest, AHandlerMayRestartCreateAndDestroyTimers)
{
    Timer keeper;
    Owner restarting;
    Timer again;
    again.SetOwner(&restarting);
    again.SetInterval(100);
    restarting.action = [&] {
        // Restarts after the first and second time-outs only, so the timer fires at 100, 200 and
        // 300 and then rests.
        if (restarting.fired < 3)
            again.Start();
    };

    Owner destroying, destroyed, created;
    auto own = std::make_unique<Timer>();
    auto other = std::make_unique<Timer>();
    std::unique_ptr<Timer> made;
    own->SetOwner(&destroying);
    other->SetOwner(&destroyed);
    // Destroys another timer due at the same moment, then the very timer whose handler is running,
    // and makes a new one. The action belongs to the owner and not to the timer, so it survives
    // the reset.
    destroying.action = [&] {
        other.reset();
        own.reset();
        made = std::make_unique<Timer>();
        made->SetOwner(&created);
        made->SetInterval(50);
        made->Start();
    };
    // Both fall due at 200. The count of 0 expected for the destroyed one requires that the
    // handler of own runs first and removes it.
    for (Timer* timer : {own.get(), other.get()}) {
        timer->SetInterval(200);
        timer->Start();
    }
    again.Start();
    clock.Settle();

    // The totals are taken at 100, 200, 250, 300 and 1300. The timer made in the handler at 200
    // runs for 50 and so fires at 250.
    const struct {
        std::uint32_t advance;
        int restarts, destroys, fromDestroyed, fromCreated;
    } steps[] = {
        {100, 1, 0, 0, 0},
        {100, 2, 1, 0, 0},
        {50, 2, 1, 0, 1},
        {50, 3, 1, 0, 1},
        {1000, 3, 1, 0, 1},
    };
    for (const auto& step : steps) {
        clock.Advance(step.advance);
        EXPECT_EQ(restarting.fired, step.restarts);
        EXPECT_EQ(destroying.fired, step.destroys);
        EXPECT_EQ(destroyed.fired, step.fromDestroyed);
        EXPECT_EQ(created.fired, step.fromCreated);
    }
    EXPECT_EQ(own, nullptr);
    EXPECT_EQ(other, nullptr);
}

TEST_F(TimerTest, DestroyingATimerWaitsForItsRunningHandler)
{
    // Keeps the thread alive once the other timer is deleted. Without it the thread would end and
    // Advance would wait for a sleeper that never comes.
    Timer keeper;
    auto timer = std::make_unique<Timer>();
    Owner owner;
    ctl::Event entered(false, true);
    ctl::Event release(false, true);
    std::atomic<bool> handlerDone{false};
    owner.action = [&] {
        entered.Set();
        release.Wait();
        // Still this timer's: its destruction has to wait for the handler.
        EXPECT_FALSE(timer->IsRunning());
        handlerDone = true;
    };
    timer->SetOwner(&owner);
    timer->SetInterval(100);
    timer->Start();
    clock.Settle();

    // Advance returns only when the thread sleeps again, which the blocked handler prevents, so it
    // needs a thread of its own.
    std::thread advancing([&] { clock.Advance(100); });
    entered.Wait();
    // Deleted through a plain pointer because the handler still reads the unique_ptr, which a
    // reset would have set to null.
    Timer* const doomed = timer.get();
    std::atomic<bool> handlerDoneAtDestruction{false};
    std::thread destroying([&] {
        delete doomed;
        // Read straight after the delete, so it is true only if the handler had finished by then.
        handlerDoneAtDestruction = handlerDone.load();
    });
    release.Set();
    destroying.join();
    advancing.join();
    // Gives up the pointer without deleting it, since the object is already gone.
    timer.release();
    EXPECT_TRUE(handlerDoneAtDestruction);
    EXPECT_EQ(owner.fired, 1);
}

}  // namespace
}  // namespace h323::testing
