// The suite end to end: two users sign in, one calls the other, the other
// accepts; voice and video flow between their conferencing doubles through
// the engines and the media double's relay; one hangs up. Then the failures
// on the way, none of which may hang anything: a join that fails ends the
// conference for both users at once (the engine rejects the join at the queue
// server), a stream that fails mid-call leaves it to the hang-up, a
// conferencing call that ends mid-call ends the conference (the engine hangs
// up), and a lost queue-server session ends it with the sign-out.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "TwoUsersCase.h"

namespace {

using namespace std::chrono_literals;
using e2e::Site;
using e2e::TwoUsersCase;
using e2e::ConferenceStarted;
using e2e::ConferenceClosed;
using e2e::Pump;

class TwoUsersCall : public TwoUsersCase {
protected:
    void RunCall(const std::vector<std::string>& flags, bool tunnel)
    {
        e2e::Capture capture(folder_.path());
        SetUpSite(flags);
        if (HasFatalFailure())
            return;
        capture.WaitUntilCapturing();
        const auto [callerLine, calleeLine] = Call();
        ASSERT_NE(calleeLine, 0) << "the call was not offered to " << User(2).name;
        // Both see the conference start: its roster, and the line active.
        for (int n : {1, 2}) {
            const auto roster = User(n).client->WaitFor("OnConferenceRosterChanged");
            ASSERT_TRUE(roster) << User(n).name << " saw no roster";
        }
        const std::int32_t lines[] = {callerLine, calleeLine};
        for (int n : {1, 2}) {
            EXPECT_TRUE(e2e::Eventually([&] { return User(n).client->ConferenceStatus(lines[n - 1]) == ConferenceStarted; },
                                        e2e::WaitLimit()))
                << User(n).name << ": status " << User(n).client->ConferenceStatus(lines[n - 1]);
        }
        // Voice every 30 ms, video as the double sends it: the call runs
        // until each double has had ten packets of each.
        for (int n : {1, 2}) {
            EXPECT_TRUE(e2e::Eventually(
                [&] {
                    Pump(*site_, 20ms);
                    const std::string printed = site_->ConferencingOutput(n);
                    return printed.find("received voice 10") != std::string::npos &&
                           printed.find("received video 10") != std::string::npos;
                },
                e2e::WaitLimit()))
                << User(n).name << "'s conferencing double did not have ten packets of each medium:\n"
                << site_->ConferencingOutput(n);
        }
        ExpectStatistics(lines, true);
        User(1).client->HangUp(callerLine);
        for (int n : {1, 2}) {
            EXPECT_TRUE(e2e::WaitForStatus(*User(n).client, lines[n - 1], ConferenceClosed, e2e::WaitLimit()))
                << User(n).name << ": the conference stayed open";
            EXPECT_TRUE(e2e::Eventually(
                [&] { return site_->ConferencingOutput(n).find("call cleared") != std::string::npos; }, e2e::WaitLimit()))
                << User(n).name << ": the conferencing call did not clear:\n" << site_->ConferencingOutput(n);
        }
        ExpectStatistics(lines, false);
        ExpectEnginesAsBefore(tunnel ? 6 : 0);

        const std::string printed[] = {site_->StopConferencing(1), site_->StopConferencing(2)};
        const auto first = e2e::ReadRecord(User(1).record);
        const auto second = e2e::ReadRecord(User(2).record);
        ASSERT_TRUE(first && second) << printed[0] << printed[1];
        // Each double had ten packets of each medium; on a busy host a few
        // of them may be another run's, left out by the check.
        for (const int medium : {testbed::ConferencingDouble::Voice, testbed::ConferencingDouble::Video}) {
            EXPECT_EQ(e2e::CheckDirection(*first, *second, medium, 5), "")
                << "from " << User(1).name << "\n" << printed[0] << printed[1];
            EXPECT_EQ(e2e::CheckDirection(*second, *first, medium, 5), "")
                << "from " << User(2).name << "\n" << printed[0] << printed[1];
        }

        // On the wire: every packet a double received went over loopback as
        // RTP with its sequence number, source and payload type.
        const std::vector<e2e::WirePacket> wire = capture.Stop();
        // Everything else has been checked by now; a wire that cannot be read
        // shows as a skip, not as a pass.
        if (!capture.Running())
            GTEST_SKIP() << "tshark cannot capture on lo here: the wire is not checked";
        if (capture.Dropped())
            GTEST_SKIP() << "the capture dropped packets under other traffic on lo: the wire is not checked ("
                         << wire.size() << " RTP packets on the wire)";
        std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> seen;
        for (const e2e::WirePacket& packet : wire)
            seen.insert({packet.ssrc, packet.seq, packet.payloadType});
        std::size_t checked = 0;
        for (const auto* record : {&*first, &*second}) {
            for (const e2e::RecordedPacket& packet : *record) {
                if (packet.sent)
                    continue;
                ++checked;
                EXPECT_TRUE(seen.count({packet.ssrc, packet.sequence, packet.payloadType}))
                    << "tshark did not see " << (packet.medium == testbed::ConferencingDouble::Video ? "video" : "voice")
                    << " seq " << packet.sequence << " ssrc " << packet.ssrc;
            }
        }
        EXPECT_GT(checked, 0u);
        std::cout << checked << " received packets, " << wire.size() << " RTP packets on the wire\n";
    }
};

// What each user meets first: the inbox with the directory's messages of
// every kind it shows (a message, a missed call, a call of the history), and
// the second user's also with the message the first one sent, under the
// sender's name.
TEST_F(TwoUsersCall, EachUsersInboxShowsTheDirectorysMessages)
{
    SetUpSite({});
    if (HasFatalFailure())
        return;
    User(1).client->SendMessage(User(2).id, "Hello Ada", "A message from one user to another.");
    const auto sent = User(1).client->WaitFor("OnSendMessage");
    ASSERT_TRUE(sent);
    ASSERT_TRUE(sent->Succeeded()) << sent->Text();
    for (int n : {1, 2}) {
        User(n).client->RefreshInbox();
        const auto refreshed = User(n).client->WaitFor("OnRefreshInbox");
        ASSERT_TRUE(refreshed) << User(n).name;
        EXPECT_TRUE(refreshed->Succeeded()) << refreshed->Text();
        EXPECT_EQ(User(n).client->InboxCount(), n == 1 ? 3 : 4) << User(n).name;
    }
    const auto items = User(2).client->InboxItems();
    const auto message = std::find_if(items.begin(), items.end(), [](const auto& item) { return item.subject == "Hello Ada"; });
    ASSERT_NE(message, items.end());
    EXPECT_EQ(message->from, "Alice Liddell");
    EXPECT_EQ(message->fromId, User(1).id);
}

TEST_F(TwoUsersCall, KeyedStreamsDirect)
{
    RunCall({}, false);
}

TEST_F(TwoUsersCall, PlainStreamsDirect)
{
    RunCall({"--plain-streams"}, false);
}

TEST_F(TwoUsersCall, KeyedStreamsThroughTheTunnel)
{
    RunCall({"--tunnel"}, true);
}

TEST_F(TwoUsersCall, PlainStreamsThroughTheTunnel)
{
    RunCall({"--tunnel", "--plain-streams"}, true);
}

// A failure on the way of a call. One before the conference is up (the join
// fails): the call is placed and accepted, then the conference ends for both
// users by itself. A stream failing during the conference: the call runs on
// until the caller hangs up, which ends it for both; the conferencing call
// ending: the conference ends for both, its user told why. Either way both
// engines are back at their threads and descriptors of before.
class TwoUsersFailure : public TwoUsersCase {
protected:
    // Until the conference of the user's line has ended.
    bool Ended(int n, std::int32_t line)
    {
        return e2e::Eventually(
            [&] {
                User(n).client->Drain(20ms);
                const std::int32_t status = User(n).client->ConferenceStatus(line);
                return status == ConferenceClosed || status == testbed::ScriptedClient::NoConference;
            },
            e2e::WaitLimit());
    }

    void RunFailure(const std::vector<std::string>& flags)
    {
        SetUpSite(flags);
        if (HasFatalFailure())
            return;
        const auto [callerLine, calleeLine] = Call();
        ASSERT_NE(calleeLine, 0) << "the call was not offered to " << User(2).name;
        const std::int32_t lines[] = {callerLine, calleeLine};
        for (int n : {1, 2})
            EXPECT_TRUE(Ended(n, lines[n - 1])) << User(n).name << ": the conference did not end";
        ExpectStatistics(lines, false);
        ExpectEnginesAsBefore();
    }

    // The call of user n's conferencing application ends by itself once the
    // conference has started (`end` makes it so, or the flags did): that
    // user's engine tells the user the media are gone and hangs up, and the
    // conference ends for both.
    void RunConferencingCallEnd(const std::vector<std::string>& flags, int n, const std::function<void()>& end)
    {
        std::int32_t lines[2] = {};
        SetUpCall(flags, lines);
        if (HasFatalFailure())
            return;
        // Media flows for a while first.
        Pump(*site_, 1500ms);
        end();
        const auto note = User(n).client->WaitFor("OnAPIMessage");
        ASSERT_TRUE(note) << User(n).name << " was not told that the media are gone";
        EXPECT_EQ(note->arguments.at(0), "You are not connected to Zarno Media Server.");
        for (int m : {1, 2})
            EXPECT_TRUE(Ended(m, lines[m - 1])) << User(m).name << ": the conference did not end";
        ExpectStatistics(lines, false);
        ExpectEnginesAsBefore();
    }

    // Whether the user's line holds no conference (none ever, or closed).
    bool Free(int n, std::int32_t line)
    {
        const std::int32_t status = User(n).client->ConferenceStatus(line);
        return status == ConferenceClosed || status == testbed::ScriptedClient::NoConference;
    }

    // The call user `from` placed is offered to user `to`, who accepts; once
    // the conference has started at both ends the caller hangs up, and it
    // ends at both.
    void AcceptAndHangUp(int from, int to)
    {
        const auto offered = User(to).client->WaitFor("OnAcceptCall");
        ASSERT_TRUE(offered) << User(to).name << " was offered no call";
        const std::int32_t lines[] = {1, std::stoi(offered->arguments[0])};
        User(to).client->Accept(lines[1], true);
        const int users[] = {from, to};
        for (int i : {0, 1})
            ASSERT_TRUE(e2e::WaitForStatus(*User(users[i]).client, lines[i], ConferenceStarted, e2e::WaitLimit()))
                << User(users[i]).name << ": the call did not start";
        User(from).client->HangUp(lines[0]);
        for (int i : {0, 1})
            EXPECT_TRUE(Ended(users[i], lines[i])) << User(users[i]).name << ": the call did not end";
    }

    // Both users' lines are free; each calls the other in turn, who accepts,
    // and hangs up; both engines are back at their threads and descriptors
    // of before; both sign out.
    void ExpectUsersFree()
    {
        for (int n : {1, 2})
            for (std::int32_t line : {1, 2})
                EXPECT_TRUE(Free(n, line)) << User(n).name << ": line " << line << " is not free";
        for (const auto& [from, to] : {std::pair{1, 2}, std::pair{2, 1}}) {
            SCOPED_TRACE(User(from).name + " calls " + User(to).name);
            User(from).client->CallUser(User(to).id, "The next call");
            AcceptAndHangUp(from, to);
            if (HasFatalFailure())
                return;
        }
        ExpectEnginesAsBefore();
        SignOutBoth();
    }

    // User n's call is answered as refused with the error code given; the
    // callee and the description, when given, are checked too.
    void ExpectCallRefused(int n, const std::string& code, const std::string& callee = {},
                           const std::string& description = {})
    {
        const auto answer = User(n).client->WaitFor("OnCallUserResponse");
        ASSERT_TRUE(answer) << User(n).name << " was not told that the call was refused";
        // vSucceeded, the callee, the name, vErrorCode, vErrorDescription.
        ASSERT_EQ(answer->arguments.size(), 5u) << answer->Text();
        EXPECT_EQ(answer->arguments[0], "false");
        if (!callee.empty()) {
            EXPECT_EQ(answer->arguments[1], callee);
        }
        EXPECT_EQ(answer->arguments[3], code);
        if (!description.empty()) {
            EXPECT_EQ(answer->arguments[4], description);
        }
    }

    // Until the queue double has had that many joins refused.
    bool JoinsRefused(int count)
    {
        return e2e::Eventually(
            [&] { return site_->QueueCommand("count JoinConferenceRejected") == "ok " + std::to_string(count); },
            e2e::WaitLimit());
    }

    // Prints how many of each message the queue double received from the
    // users, for the record of what the server saw.
    void PrintQueueCounts()
    {
        for (const char* name : {"CallAgentRequest", "AcceptCall", "InConferenceConfirmation", "JoinConferenceRejected",
                                 "HangUpRequest", "HoldOnRequest", "ReturnToClientRequest"})
            std::cout << "queue double: " << name << " " << site_->QueueCommand(std::string("count ") + name) << "\n";
    }

    // User n signs out, answered true.
    void SignOut(int n)
    {
        User(n).client->SignOut();
        const auto out = User(n).client->WaitFor("OnLogOut");
        ASSERT_TRUE(out) << User(n).name << " was not signed out";
        EXPECT_TRUE(out->Succeeded()) << out->Text();
    }

    // User n signs in again on the same client.
    void SignInAgain(int n)
    {
        User(n).client->SignIn(User(n).name, User(n).password, "Zarno");
        const auto in = User(n).client->WaitFor("OnLogIn");
        ASSERT_TRUE(in) << User(n).name << " did not sign in again";
        ASSERT_TRUE(in->Succeeded()) << in->Text();
    }

    // Both users sign out, each answered true; then every event each client
    // received is printed, for the record of what the users saw.
    void SignOutBoth()
    {
        for (int n : {1, 2}) {
            SignOut(n);
            if (HasFatalFailure())
                return;
        }
        for (int n : {1, 2})
            for (const auto& event : User(n).client->Events())
                std::cout << User(n).name << ": " << event.Text() << "\n";
    }

    // The failure strikes once the conference has started, when `struck`
    // holds.
    void RunMidCallFailure(const std::vector<std::string>& flags, const std::function<bool()>& struck)
    {
        std::int32_t lines[2] = {};
        SetUpCall(flags, lines);
        if (HasFatalFailure())
            return;
        // Media flows for a while first.
        Pump(*site_, 1500ms);
        EXPECT_TRUE(e2e::Eventually(
            [&] {
                Pump(*site_, 50ms);
                return struck();
            },
            e2e::WaitLimit()))
            << "the failure did not strike";
        User(1).client->HangUp(lines[0]);
        for (int n : {1, 2})
            EXPECT_TRUE(Ended(n, lines[n - 1])) << User(n).name << ": the conference did not end";
        ExpectStatistics(lines, false);
        ExpectEnginesAsBefore();
    }
};

TEST_F(TwoUsersFailure, TheMediaServerRefusesTheControlConnection)
{
    RunFailure({"--media-refuse"});
}

TEST_F(TwoUsersFailure, TheMediaServerRejectsTheSession)
{
    RunFailure({"--media-reject"});
}

// The media server refuses, or answers with a garbled frame, the set-up of
// the media of the user who asks first (armed through its control port just
// before the call; the other user's set-up goes through): that user is told
// that the media server is not reached, as a user alone in a call would be,
// and the conference ends for both. A refusal, then a garble, on one site.
TEST_F(TwoUsersFailure, ARefusedOrGarbledMediaSetUpIsToldAndTheConferenceEnds)
{
    SetUpSite({});
    if (HasFatalFailure())
        return;
    for (const char* fault : {"refuse", "garble"}) {
        SCOPED_TRACE(std::string("the media double's ") + fault);
        std::vector<std::size_t> seen;
        for (int n : {1, 2})
            seen.push_back(User(n).client->Events().size());
        ASSERT_EQ(site_->MediaCommand(fault), "ok");
        const auto [callerLine, calleeLine] = Call();
        ASSERT_NE(calleeLine, 0) << "the call was not offered to " << User(2).name;
        const std::int32_t lines[] = {callerLine, calleeLine};
        // The one whose set-up failed is told; nobody else hears of it.
        std::vector<std::string> told;
        const auto tell = [&] {
            told.clear();
            for (int n : {1, 2}) {
                const auto& events = User(n).client->Events();
                for (std::size_t i = seen[n - 1]; i < events.size(); ++i)
                    if (events[i].name == "OnAPIMessage")
                        told.push_back(User(n).name + ": " + events[i].arguments.at(0));
            }
        };
        for (int n : {1, 2})
            EXPECT_TRUE(Ended(n, lines[n - 1])) << User(n).name << ": the conference did not end";
        // Told before the line closed, so by now.
        Pump(*site_, 200ms);
        tell();
        ASSERT_EQ(told.size(), 1u) << "told: " << ::testing::PrintToString(told);
        EXPECT_NE(told[0].find(": You are not connected to Zarno Media Server."), std::string::npos) << told[0];
        ExpectStatistics(lines, false);
        ExpectEnginesAsBefore();
    }
}

TEST_F(TwoUsersFailure, TheMediaServerClosesAStreamMidCall)
{
    // Each user's outgoing voice stream closes after 20 packets, about 0.6 s
    // into the call, well before the hang-up.
    RunMidCallFailure({"--media-close-stream", "2:20"}, [] { return true; });
}

TEST_F(TwoUsersFailure, TheCalleesConferencingApplicationIsNotRunning)
{
    RunFailure({"--no-conferencing", "2"});
}

TEST_F(TwoUsersFailure, TheCalleesConferencingApplicationHangsUpMidCall)
{
    // Stopped, the double ends its call before it leaves.
    RunConferencingCallEnd({}, 2, [&] { site_->StopConferencing(2); });
}

TEST_F(TwoUsersFailure, TheCallersConferencingApplicationIsKilledMidCall)
{
    RunConferencingCallEnd({}, 1, [&] { site_->StopConferencing(1, SIGKILL); });
}

// The queue server's connections of both users are lost mid-call: each user
// is signed out with the loss's code, the line closed first. Signed in again
// on the same clients, the two call each other as before.
TEST_F(TwoUsersFailure, ALostQueueSessionEndsTheCallAndTheUsersCanCallAgain)
{
    std::int32_t lines[2] = {};
    SetUpCall({}, lines);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(site_->QueueCommand("close"), "ok 2");
    for (int n : {1, 2}) {
        const auto out = User(n).client->WaitFor("OnLogOut");
        ASSERT_TRUE(out) << User(n).name << " was not signed out";
        EXPECT_EQ(out->ErrorCode(), 6005) << out->Text();
        EXPECT_EQ(User(n).client->ConferenceStatus(lines[n - 1]), ConferenceClosed) << User(n).name;
    }
    for (int n : {1, 2}) {
        User(n).client->SignIn(User(n).name, User(n).password, "Zarno");
        const auto in = User(n).client->WaitFor("OnLogIn");
        ASSERT_TRUE(in) << User(n).name << " did not sign in again";
        ASSERT_TRUE(in->Succeeded()) << in->Text();
    }
    const auto [callerLine, calleeLine] = Call();
    ASSERT_NE(calleeLine, 0) << "the call was not offered to " << User(2).name;
    const std::int32_t again[] = {callerLine, calleeLine};
    for (int n : {1, 2})
        ASSERT_TRUE(e2e::WaitForStatus(*User(n).client, again[n - 1], ConferenceStarted, e2e::WaitLimit()))
            << User(n).name << ": the new call did not start";
    User(1).client->HangUp(callerLine);
    for (int n : {1, 2})
        EXPECT_TRUE(Ended(n, again[n - 1])) << User(n).name << ": the conference did not end";
    ExpectStatistics(again, false);
    ExpectEnginesAsBefore();
}

// An outside caller's call that the first user accepts, whose conference
// never starts (its media come up, but no roster follows): Hang Up ends it at
// the queue server, the line closes, and the user can sign out.
TEST_F(TwoUsersFailure, HangUpEndsAnAcceptedCallWhoseConferenceNeverStarted)
{
    SetUpSite({});
    if (HasFatalFailure())
        return;
    // The queue double offers the call to both users; the second refuses it.
    ASSERT_EQ(site_->QueueCommand("newcall"), "ok 2");
    std::int32_t lines[2] = {};
    for (int n : {1, 2}) {
        const auto offered = User(n).client->WaitFor("OnAcceptCall");
        ASSERT_TRUE(offered) << User(n).name << " was offered no call";
        lines[n - 1] = std::stoi(offered->arguments[0]);
    }
    User(1).client->Accept(lines[0], true);
    User(2).client->Accept(lines[1], false);
    ASSERT_TRUE(e2e::Eventually(
        [&] {
            Pump(*site_, 20ms);
            return site_->ConferencingOutput(1).find("call established") != std::string::npos;
        },
        e2e::WaitLimit()))
        << "the conferencing call did not come up:\n" << site_->ConferencingOutput(1);
    EXPECT_EQ(User(1).client->ConferenceStatus(lines[0]), 1) << "the conference is no longer being established";
    User(1).client->HangUp(lines[0]);
    EXPECT_TRUE(e2e::WaitForStatus(*User(1).client, lines[0], ConferenceClosed, e2e::WaitLimit())) << "the line stayed open";
    EXPECT_TRUE(e2e::Eventually(
        [&] { return site_->ConferencingOutput(1).find("call cleared") != std::string::npos; }, e2e::WaitLimit()))
        << "the conferencing call did not clear:\n" << site_->ConferencingOutput(1);
    ExpectEnginesAsBefore();
    User(1).client->SignOut();
    const auto out = User(1).client->WaitFor("OnLogOut");
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->Succeeded()) << out->Text();
}

// An outside caller's call offered to both users, which the second accepts;
// then a join for line 1, where the first user's offer still rings and the
// second user's call is. No line can show it: each engine refuses it. The
// first user declines the offer, the second hangs up: both lines are free,
// and the two call each other.
TEST_F(TwoUsersFailure, AJoinForALineThatHoldsACallIsRefusedAndTheUsersCallAgain)
{
    SetUpSite({});
    if (HasFatalFailure())
        return;
    ASSERT_EQ(site_->QueueCommand("newcall comm"), "ok 2");
    for (int n : {1, 2}) {
        const auto offered = User(n).client->WaitFor("OnAcceptCall");
        ASSERT_TRUE(offered) << User(n).name << " was offered no call";
        ASSERT_EQ(offered->arguments[0], "1");
    }
    User(2).client->Accept(1, true);
    ASSERT_EQ(site_->QueueCommand("join contact"), "ok 2");
    ASSERT_TRUE(JoinsRefused(2))
        << "the join was not refused by both: " << site_->QueueCommand("count JoinConferenceRejected");
    User(1).client->Accept(1, false);
    User(2).client->HangUp(1);
    EXPECT_TRUE(Ended(2, 1)) << User(2).name << ": the accepted call did not end";
    ExpectUsersFree();
}

// The first user's client places two calls to the second at once: the
// engine refuses the second while the first is unanswered. The second user
// accepts the one offer; the first hangs up; both lines are free, and the two
// call each other.
TEST_F(TwoUsersFailure, ASecondCallWhileTheFirstIsUnansweredIsRefused)
{
    SetUpSite({});
    if (HasFatalFailure())
        return;
    User(1).client->CallUser(User(2).id, "The first call");
    User(1).client->CallUser(User(2).id, "The second call");
    ExpectCallRefused(1, "14", {}, "You already have active conference.");
    if (HasFatalFailure())
        return;
    AcceptAndHangUp(1, 2);
    if (HasFatalFailure())
        return;
    ExpectUsersFree();
}

// Both users sign out while an outside caller's call rings: the sign-out
// closes the line first. Signed in again on the same clients, both lines are
// free, and the two call each other.
TEST_F(TwoUsersFailure, ASignOutWhileACallRingsClosesItsLine)
{
    SetUpSite({});
    if (HasFatalFailure())
        return;
    ASSERT_EQ(site_->QueueCommand("newcall comm"), "ok 2");
    for (int n : {1, 2})
        ASSERT_TRUE(User(n).client->WaitFor("OnAcceptCall")) << User(n).name << " was offered no call";
    for (int n : {1, 2}) {
        User(n).client->SignOut();
        const auto closed = User(n).client->WaitFor("OnConferenceStatusChanged");
        ASSERT_TRUE(closed) << User(n).name << ": the line did not close";
        EXPECT_EQ(User(n).client->ConferenceStatus(1), ConferenceClosed) << User(n).name;
        const auto out = User(n).client->Expect("OnLogOut");
        ASSERT_TRUE(out) << User(n).name << " was not signed out next";
        EXPECT_TRUE(out->Succeeded()) << out->Text();
    }
    for (int n : {1, 2}) {
        SignInAgain(n);
        if (HasFatalFailure())
            return;
    }
    ExpectUsersFree();
}

// An outside call that the first user took and put on hold keeps line 1: a
// join for line 1 is refused there (the second user, whose line 1 is free,
// shows it and hangs up), and the first user's call to the second, whose
// conference would be shown on line 1 too, is refused at once, the first user
// told why and the second never rung. Back from hold and hung up, both lines
// are free and the two call each other.
TEST_F(TwoUsersFailure, ACallOnHoldKeepsItsLineAndTheUsersCallAgain)
{
    constexpr std::int32_t OnHold = 4;
    SetUpSite({});
    if (HasFatalFailure())
        return;
    ASSERT_EQ(site_->QueueCommand("newcall comm"), "ok 2");
    for (int n : {1, 2})
        ASSERT_TRUE(User(n).client->WaitFor("OnAcceptCall")) << User(n).name << " was offered no call";
    User(1).client->Accept(1, true);
    User(2).client->Accept(1, false);
    ASSERT_EQ(site_->QueueCommand("roster"), "ok 2");
    ASSERT_TRUE(e2e::WaitForStatus(*User(1).client, 1, ConferenceStarted, e2e::WaitLimit())) << "the call did not start";
    User(1).client->HoldOn(1);
    ASSERT_TRUE(e2e::WaitForStatus(*User(1).client, 1, OnHold, e2e::WaitLimit())) << "the call was not put on hold";

    ASSERT_EQ(site_->QueueCommand("join contact"), "ok 2");
    ASSERT_TRUE(e2e::WaitForStatus(*User(2).client, 1, 1, e2e::WaitLimit())) << User(2).name << " does not show the join";
    EXPECT_TRUE(JoinsRefused(1)) << "the join was not refused: " << site_->QueueCommand("count JoinConferenceRejected");
    User(2).client->HangUp(1);
    EXPECT_TRUE(Ended(2, 1)) << User(2).name << ": the join's conference did not end";

    User(1).client->CallUser(User(2).id, "While the first call waits");
    ExpectCallRefused(1, "14", User(2).id, "You already have active conference.");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(site_->QueueCommand("count CallAgentRequest"), "ok 0") << "the call went to the queue server";
    EXPECT_EQ(User(1).client->ConferenceStatus(1), OnHold) << "the call on hold left its line";

    User(1).client->ReturnFromHold();
    ASSERT_TRUE(e2e::WaitForStatus(*User(1).client, 1, ConferenceStarted, e2e::WaitLimit()))
        << "the call did not come back from hold";
    User(1).client->HangUp(1);
    EXPECT_TRUE(Ended(1, 1)) << User(1).name << ": the call did not end";
    ExpectUsersFree();
    PrintQueueCounts();
}

// An outside caller's call offered to both users is offered again for
// line 2 while it rings at both, once both have taken it, and once the first
// user has put it on hold: each time it stays on line 1 alone, nothing is
// offered on line 2 and nothing is answered to the server. Both hang up: both
// lines are free, and the two call each other.
TEST_F(TwoUsersFailure, AConferenceOfferedAgainForTheOtherLineStaysOnItsLine)
{
    constexpr std::int32_t OnHold = 4;
    SetUpSite({});
    if (HasFatalFailure())
        return;
    const auto offeredAgain = [&](const char* when) {
        SCOPED_TRACE(when);
        std::size_t seen[2];
        for (int n : {1, 2})
            seen[n - 1] = User(n).client->Events().size();
        ASSERT_EQ(site_->QueueCommand("newcall again"), "ok 2");
        for (int n : {1, 2}) {
            // The answer to a status change follows the offer on the queue
            // connection: every event of the offer has come before it.
            User(n).client->SetAvailable(true);
            ASSERT_TRUE(User(n).client->WaitFor("OnChangeAvailableStatus")) << User(n).name;
            const auto& events = User(n).client->Events();
            for (std::size_t i = seen[n - 1]; i < events.size(); ++i)
                EXPECT_NE(events[i].name, "OnAcceptCall")
                    << User(n).name << " was offered it again: " << events[i].Text();
            EXPECT_EQ(User(n).client->ConferenceStatus(2), testbed::ScriptedClient::NoConference)
                << User(n).name << "'s line 2 shows it";
        }
        EXPECT_EQ(site_->QueueCommand("count JoinConferenceRejected"), "ok 0");
    };

    ASSERT_EQ(site_->QueueCommand("newcall comm"), "ok 2");
    for (int n : {1, 2})
        ASSERT_TRUE(User(n).client->WaitFor("OnAcceptCall")) << User(n).name << " was offered no call";
    offeredAgain("while it rings");
    for (int n : {1, 2})
        User(n).client->Accept(1, true);
    ASSERT_EQ(site_->QueueCommand("roster"), "ok 2");
    for (int n : {1, 2})
        ASSERT_TRUE(e2e::WaitForStatus(*User(n).client, 1, ConferenceStarted, e2e::WaitLimit()))
            << User(n).name << ": the call did not start";
    offeredAgain("while it is up");
    EXPECT_EQ(site_->QueueCommand("count AcceptCall"), "ok 2") << "more than the two acceptances were answered";
    User(1).client->HoldOn(1);
    ASSERT_TRUE(e2e::WaitForStatus(*User(1).client, 1, OnHold, e2e::WaitLimit())) << "the call was not put on hold";
    offeredAgain("while it is on hold");
    EXPECT_EQ(User(1).client->ConferenceStatus(1), OnHold) << "the call on hold left its line";
    EXPECT_EQ(site_->QueueCommand("count AcceptCall"), "ok 2") << "the repeated offer was answered";

    User(1).client->ReturnFromHold();
    ASSERT_TRUE(e2e::WaitForStatus(*User(1).client, 1, ConferenceStarted, e2e::WaitLimit()))
        << "the call did not come back from hold";
    for (int n : {1, 2}) {
        User(n).client->HangUp(1);
        EXPECT_TRUE(Ended(n, 1)) << User(n).name << ": the call did not end";
    }
    ExpectUsersFree();
    PrintQueueCounts();
}

// A join for line 1 reaches the first user while that user's call to the
// second rings (and is refused at the second, whose line 1 holds the offer).
// The second accepts: the caller's own join is refused, line 1 showing the
// other conference, and the caller is told why; the accepted call ends for
// the second. The first hangs up the join: both lines are free, and the two
// call each other.
TEST_F(TwoUsersFailure, AJoinWhileTheUsersCallRingsLeavesTheCallItsAnswer)
{
    SetUpSite({});
    if (HasFatalFailure())
        return;
    User(1).client->CallUser(User(2).id, "A call that rings");
    const auto offered = User(2).client->WaitFor("OnAcceptCall");
    ASSERT_TRUE(offered) << User(2).name << " was offered no call";
    ASSERT_EQ(offered->arguments[0], "1");

    ASSERT_EQ(site_->QueueCommand("join contact"), "ok 2");
    ASSERT_TRUE(e2e::WaitForStatus(*User(1).client, 1, 1, e2e::WaitLimit()))
        << User(1).name << " does not show the join";
    EXPECT_TRUE(JoinsRefused(1)) << "the join was not refused at " << User(2).name;

    User(2).client->Accept(1, true);
    ExpectCallRefused(1, "14", User(2).id, "You already have active conference.");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(Ended(2, 1)) << User(2).name << ": the accepted call did not end";
    EXPECT_TRUE(JoinsRefused(2)) << "the call's join was not refused at " << User(1).name;
    EXPECT_EQ(User(1).client->ConferenceStatus(1), 1) << User(1).name << "'s line 1 no longer shows the join";

    User(1).client->HangUp(1);
    EXPECT_TRUE(Ended(1, 1)) << User(1).name << ": the join's conference did not end";
    ExpectUsersFree();
    PrintQueueCounts();
}

// The second user signs out while the first user's call rings there: the
// first user is told that the call was not answered. Signed in again, the
// two call each other.
TEST_F(TwoUsersFailure, TheCallerIsToldWhenTheCalleeSignsOutWhileTheCallRings)
{
    SetUpSite({});
    if (HasFatalFailure())
        return;
    User(1).client->CallUser(User(2).id, "A call that rings");
    ASSERT_TRUE(User(2).client->WaitFor("OnAcceptCall")) << User(2).name << " was offered no call";
    SignOut(2);
    if (HasFatalFailure())
        return;
    ExpectCallRefused(1, "104", User(2).id, "User did not answer the call.");
    if (HasFatalFailure())
        return;
    SignInAgain(2);
    if (HasFatalFailure())
        return;
    ExpectUsersFree();
}

}  // namespace
