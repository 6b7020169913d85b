/*
 * Feeds session grants, call events and resets straight into a MediaExchange and checks four
 * things: its state, the join codes and closes its control receives, and the end point calls it
 * makes, recorded as text. A table covers single events from a given state. The other tests cover
 * what one event cannot show: a failed placing, an empty host, a change of control, late events of
 * a cleared call, and a reset that overlaps a session on another thread. A control is built on a
 * living exchange, and records are cleared after the setup so that later checks see only what
 * follows.
 */
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ctl/Event.h"
#include "ctl/Network.h"
#include "corvex/media/MediaControl.h"
#include "corvex/media/MediaExchange.h"
#include "corvex/media/testing/RecordingEndPoint.h"
#include "testsupport/WaitBlocked.h"

namespace {

// The media control's side of the exchange, as a recorder.
class RecordingControl : public MediaControl {
public:
    // Construction alone registers the control with the exchange: the tests make no further call
    // before they expect reports here.
    explicit RecordingControl(MediaExchange* exchange) : MediaControl(nullptr, exchange) {}
    // The codes are kept in order of arrival, so a report made twice shows as an extra element.
    // The conference id is dropped.
    void ReportJoinResult(std::int32_t code, const ctl::GlobalUniqueId&) override { results.push_back(code); }
    void Close(std::int32_t) override { ++closes; }

    std::vector<std::int32_t> results;
    int closes = 0;
};

struct Exchange {
    Exchange() : exchange(std::make_unique<RecordingEndPoint>(true)), control(&exchange) {}
    // The exchange owns the end point it was built with, so the recorder is fetched back from it
    // rather than kept beside it.
    RecordingEndPoint& EndPoint() { return *RecordingEndPoint::Of(exchange); }

    // Declared before the control, which takes its address when built and must be destroyed first.
    MediaExchange exchange;
    RecordingControl control;
};

using Event = std::function<void(MediaExchange&)>;

void Session(MediaExchange& exchange)
{
    // The host returns in the expected "MakeCall conference-host", and 3 and "Media" in
    // "SetMediaParameters 3 Media 101". No control is named here; the later-session test passes
    // one as an extra last argument.
    exchange.OnSession("conference-host", 3, "Media", true, false, true);
}

// Brings a fresh exchange into the state by the road the engine takes.
void Reach(Exchange& test, MediaExchange::State state)
{
    // A fresh exchange is already idle and has recorded nothing, so there is nothing to check or
    // clear.
    if (state == MediaExchange::Idle)
        return;
    Session(test.exchange);
    if (state == MediaExchange::CallEstablished)
        test.exchange.OnCallEstablished();
    // The reset comes while the call is still being placed, so in the AfterReset rows the cleared
    // call was never established.
    if (state == MediaExchange::AfterReset)
        test.exchange.Reset(false);
    // A failed assertion leaves only this helper; the caller's row still runs, with the records of
    // the setup uncleared.
    ASSERT_EQ(test.exchange.GetState(), state);
    // Without this the setup would count as the row's outcome: reaching CallEstablished has
    // already reported 0 and recorded three end point calls.
    test.control.results.clear();
    test.control.closes = 0;
    test.EndPoint().ClearRecord();
}

TEST(MediaExchange, StateAndEventGiveTheNextStateAndTheJoinResult)
{
    using S = MediaExchange::State;
    const Event session = Session;
    const Event established = [](MediaExchange& e) { e.OnCallEstablished(); };
    const Event finished = [](MediaExchange& e) { e.OnCallFinished(); };
    const Event reset = [](MediaExchange& e) { e.Reset(false); };
    // Unlike Reset(false), this closes the streams but neither clears the call nor changes the
    // state, as the last row shows.
    const Event detach = [](MediaExchange& e) { e.Reset(true); };
    // The results, closes and calls are those of the one event alone. For example, a call that
    // ends while being placed gives the join code 11 and one close, but once established only the
    // close, since the join was already answered with 0.
    const struct Row {
        const char* what;
        S from;
        Event event;
        S to;
        std::vector<std::int32_t> results;
        int closes;
        std::vector<std::string> calls;
    } rows[] = {
        {"session when idle", S::Idle, session, S::CallPlaced, {}, 0,
         {"SetMediaParameters 3 Media 101", "MakeCall conference-host", "OpenDataStream"}},
        {"session while placing", S::CallPlaced, session, S::CallPlaced, {2}, 0, {}},
        {"session while established", S::CallEstablished, session, S::CallEstablished, {0}, 0, {"ReopenStreams"}},
        // The cleared call still ends: the session's call waits for that.
        {"session after a reset", S::AfterReset, session, S::AfterReset, {}, 0, {}},
        {"established", S::CallPlaced, established, S::CallEstablished, {0}, 0, {}},
        // The streams end with the call, the data stream among them.
        {"cleared while placing", S::CallPlaced, finished, S::Idle, {11}, 1, {"CloseAllStreams"}},
        {"cleared while established", S::CallEstablished, finished, S::Idle, {}, 1, {"CloseAllStreams"}},
        {"cleared after a reset", S::AfterReset, finished, S::Idle, {}, 0, {}},
        {"reset while placing", S::CallPlaced, reset, S::AfterReset, {}, 0,
         {"CloseAllStreams", "ClearCall ip$localhost/1"}},
        {"reset while established", S::CallEstablished, reset, S::AfterReset, {}, 0,
         {"CloseAllStreams", "ClearCall ip$localhost/1"}},
        {"reset when idle", S::Idle, reset, S::Idle, {}, 0, {"CloseAllStreams"}},
        {"reset after a reset", S::AfterReset, reset, S::AfterReset, {}, 0, {"CloseAllStreams"}},
        {"detaching reset while established", S::CallEstablished, detach, S::CallEstablished, {}, 0,
         {"CloseAllStreams"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Exchange test;
        Reach(test, row.from);
        row.event(test.exchange);
        EXPECT_EQ(test.exchange.GetState(), row.to);
        EXPECT_EQ(test.control.results, row.results);
        EXPECT_EQ(test.control.closes, row.closes);
        // The whole list is compared, so a call too many or in another order fails the row.
        EXPECT_EQ(test.EndPoint().Calls(), row.calls);
    }
}

TEST(MediaExchange, AFailedCallFailsTheJoinAndLeavesTheExchangeIdle)
{
    Exchange test;
    test.EndPoint().SetPlacesCalls(false);
    Session(test.exchange);
    EXPECT_EQ(test.exchange.GetState(), MediaExchange::Idle);
    EXPECT_EQ(test.control.results, std::vector<std::int32_t>{MediaExchange::CallFailed});
    EXPECT_EQ(test.control.closes, 1);
    // The failed MakeCall is recorded too. OpenDataStream is missing because the data stream is
    // opened only once the call is placed.
    EXPECT_EQ(test.EndPoint().Calls(),
              (std::vector<std::string>{"SetMediaParameters 3 Media 101", "MakeCall conference-host"}));
}

TEST(MediaExchange, AnEmptyConferencingHostCallsThisComputer)
{
    Exchange test;
    test.exchange.OnSession("", 3, "Media", true, true, true);
    ctl::String computer;
    ctl::GetComputerName(computer);
    // Stops the test before the index below could run past a shorter list; MakeCall comes second,
    // after SetMediaParameters.
    ASSERT_EQ(test.EndPoint().Calls().size(), 3u);
    EXPECT_EQ(test.EndPoint().Calls()[1], std::string("MakeCall ") + computer.c_str());
}

TEST(MediaExchange, ReportsGoToTheControlBuiltLastAndNoneAfterItLetGo)
{
    MediaExchange exchange(std::make_unique<RecordingEndPoint>(true));
    RecordingControl first(&exchange);
    auto second = std::make_unique<RecordingControl>(&exchange);
    Session(exchange);
    exchange.OnCallEstablished();
    EXPECT_TRUE(first.results.empty());
    EXPECT_EQ(second->results, std::vector<std::int32_t>{0});
    // The served control goes while the call is up. The end of an established call would close a
    // served control once, so the zero below shows that the exchange does not fall back to the
    // first one.
    second.reset();
    exchange.OnCallFinished();
    EXPECT_TRUE(first.results.empty());
    EXPECT_EQ(first.closes, 0);
}

// A call hung up while it still came up goes on after the reset: it comes up,
// then ends, while the next session's control already waits for its own call.
TEST(MediaExchange, ACallClearedByAResetTouchesNoLaterSession)
{
    Exchange test;
    Session(test.exchange);
    test.exchange.Reset(false);
    RecordingControl next(&test.exchange);
    // Drops the first session's calls and the reset's CloseAllStreams and ClearCall, so the list
    // below holds only what the waiting session causes.
    test.EndPoint().ClearRecord();
    test.exchange.OnSession("conference-host", 3, "Media", true, false, true, &next);
    EXPECT_TRUE(test.EndPoint().Calls().empty()) << "a second call while the first is cleared";

    // The cleared call comes up late: nothing is reported, nothing closed.
    test.exchange.OnCallEstablished();
    EXPECT_EQ(test.exchange.GetState(), MediaExchange::AfterReset);
    // A note of a call that is not the exchange's changes nothing either.
    test.exchange.OnCallFinished("ip$localhost/9");
    EXPECT_EQ(test.exchange.GetState(), MediaExchange::AfterReset);
    // Its end places the waiting session's call, and closes none of it.
    test.exchange.OnCallFinished();
    // With no session waiting, the same event would lead to Idle, as in the table.
    EXPECT_EQ(test.exchange.GetState(), MediaExchange::CallPlaced);
    EXPECT_EQ(test.EndPoint().Calls(),
              (std::vector<std::string>{"SetMediaParameters 3 Media 101", "MakeCall conference-host", "OpenDataStream"}));
    EXPECT_TRUE(next.results.empty());
    EXPECT_EQ(next.closes, 0);
    // The first call's token was ip$localhost/1; the call now placed is the second, and its token
    // has to match for the event to count.
    test.exchange.OnCallEstablished("ip$localhost/2");
    EXPECT_EQ(next.results, std::vector<std::int32_t>{MediaExchange::Up});
    EXPECT_TRUE(test.control.results.empty());
    EXPECT_EQ(test.control.closes, 0);
}

TEST(MediaExchange, AControlNoLongerServedLeavesTheCallAndStreamsAlone)
{
    MediaExchange exchange(std::make_unique<RecordingEndPoint>(true));
    RecordingControl first(&exchange);
    RecordingControl second(&exchange);
    Session(exchange);
    RecordingEndPoint::Of(exchange)->ClearRecord();
    first.Disconnect(false);
    first.Disconnect(true);
    EXPECT_EQ(exchange.GetState(), MediaExchange::CallPlaced);
    EXPECT_TRUE(RecordingEndPoint::Of(exchange)->Calls().empty());
    // The counterpart: the same request from the control being served does reset the exchange.
    second.Disconnect(false);
    EXPECT_EQ(exchange.GetState(), MediaExchange::AfterReset);
}

// A hang-up that comes while a granted session still places its call: the
// reset waits until the call is placed and the data stream open, then closes
// the streams and clears the call. A reset that closed the streams first left
// the data stream open with no call to end it.
TEST(MediaExchange, AResetWhileTheCallIsPlacedClosesTheStreamsTheSessionOpened)
{
    // Placing the call holds until the gate opens.
    class GatedEndPoint : public RecordingEndPoint {
    public:
        GatedEndPoint() : RecordingEndPoint(true) {}
        bool MakeCall(const ctl::String& host, ctl::String& token) override
        {
            // The call is recorded before the wait, so a second entry in the record tells the test
            // that the session is held inside MakeCall.
            const bool placed = RecordingEndPoint::MakeCall(host, token);
            gate.Wait();
            return placed;
        }
        ctl::Event gate{false, true};
    };
    auto owned = std::make_unique<GatedEndPoint>();
    // Taken before the move, and valid for as long as the exchange keeps the end point.
    GatedEndPoint& endpoint = *owned;
    MediaExchange exchange(std::move(owned));
    RecordingControl control(&exchange);

    std::thread granting([&] { Session(exchange); });
    ASSERT_TRUE(endpoint.WaitUntil([](const std::vector<std::string>& calls) { return calls.size() == 2; }));
    std::atomic<pid_t> resetter{0};
    std::atomic<bool> reset{false};
    std::thread resetting([&] {
        resetter = static_cast<pid_t>(::syscall(SYS_gettid));
        exchange.Reset(false);
        // Set only after Reset returns, so a reset that does not wait for the placing also ends
        // the wait below.
        reset = true;
    });
    WaitBlockedOrDone(resetter, reset);
    // Opened only now: any earlier, the session could finish before the reset began, and the test
    // would pass without the two overlapping.
    endpoint.gate.Set();
    granting.join();
    resetting.join();

    EXPECT_EQ(endpoint.Calls(), (std::vector<std::string>{"SetMediaParameters 3 Media 101", "MakeCall conference-host",
                                                          "OpenDataStream", "CloseAllStreams",
                                                          "ClearCall ip$localhost/1"}));
    EXPECT_EQ(exchange.GetState(), MediaExchange::AfterReset);
}

}  // namespace
