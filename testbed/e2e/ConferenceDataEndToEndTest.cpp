// The conference data of a call end to end: each user's engine counts the
// traffic of its streams to the media server, and what a client reads through
// its conference data object is what the media double counted for that user's
// session, byte for byte; the start time falls within the call; after the
// hang-up every figure is gone.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "TwoUsersCase.h"

namespace {

using namespace std::chrono_literals;
using e2e::Site;
using Figures = testbed::ScriptedClient::ConferenceFigures;
using e2e::ConferenceClosed;
using e2e::ConferenceStarted;

class ConferenceDataEndToEnd : public e2e::TwoUsersCase {
protected:
    // Whether the whole media path is up: each conferencing double has its
    // four channels open, and the media double has read the hellos of both
    // users' five streams.
    bool MediaPathUp()
    {
        for (int n : {1, 2}) {
            const std::string output = site_->ConferencingOutput(n);
            for (const char* line : {"channel open voice transmit", "channel open voice receive",
                                     "channel open video transmit", "channel open video receive"})
                if (output.find(line) == std::string::npos)
                    return false;
        }
        const auto counts = site_->AskMediaCounts();
        if (!counts || counts->size() != 2)
            return false;
        for (const auto& [session, streams] : *counts)
            for (int stream = 1; stream <= 5; ++stream)
                if (!streams[stream].hello)
                    return false;
        return true;
    }

    // Where the packets of a call stopped: what each conferencing double
    // received, and what the media double read (frames) and wrote (bytes) on
    // each stream of each session.
    std::string Where()
    {
        std::ostringstream text;
        for (int n : {1, 2}) {
            const auto received = site_->AskReceived(n);
            text << User(n).name << "'s conferencing double received ";
            if (received)
                text << (*received)[0] << " voice, " << (*received)[1] << " video packets\n";
            else
                text << "(no answer)\n";
        }
        const auto counts = site_->AskMediaCounts();
        if (!counts)
            return text.str() + "the media double did not report\n";
        for (const auto& [session, streams] : *counts) {
            text << "media double, session " << session << ":";
            for (int stream = 1; stream <= 5; ++stream)
                text << " stream " << stream << " read " << streams[stream].frames << " wrote " << streams[stream].sent
                     << ";";
            text << "\n";
        }
        return text.str();
    }

    // A call whose traffic ends by itself: once the media path is up, each
    // user's conferencing double sends a known number of voice and video
    // packets, a number of its own so that the media double's sessions tell
    // the users apart. Then the totals, flags and start time each user's
    // client reads, during the call and after the hang-up.
    void RunCall(bool crypt)
    {
        const std::uint32_t packets[] = {40, 25};
        std::vector<std::string> flags;
        for (int n : {1, 2})
            flags.insert(flags.end(), {"--conferencing-args", std::to_string(n),
                                       "--wait-to-send --packets " + std::to_string(packets[n - 1]) +
                                           " --video-interval 30"});
        if (!crypt)
            flags.push_back("--plain-streams");
        site_ = std::make_unique<Site>(folder_.path(), flags);
        ASSERT_TRUE(site_->Ok()) << site_->Failure();
        ASSERT_TRUE(site_->SignInBoth()) << site_->Failure();
        // The engines' counts once the sign-in has settled.
        for (int n : {1, 2})
            User(n).client->Drain(250ms);
        const e2e::ProcessCounts before[] = {e2e::CountsOf(User(1).engine), e2e::CountsOf(User(2).engine)};

        const double beforeCall = e2e::LocalDateNow();
        User(1).client->CallUser(User(2).id, "Conference data end to end");
        const auto offered = User(2).client->WaitFor("OnAcceptCall");
        ASSERT_TRUE(offered) << "the call was not offered to " << User(2).name;
        const std::int32_t lines[] = {1, std::stoi(offered->arguments[0])};
        User(2).client->Accept(lines[1], true);
        for (int n : {1, 2}) {
            ASSERT_TRUE(User(n).client->WaitFor("OnConferenceRosterChanged")) << User(n).name << " saw no roster";
            ASSERT_TRUE(e2e::WaitForStatus(*User(n).client, lines[n - 1], ConferenceStarted, e2e::WaitLimit()))
                << User(n).name << ": the conference did not start";
        }
        std::string data[2];
        for (int n : {1, 2})
            data[n - 1] = User(n).client->ConferenceDataOf(lines[n - 1]);

        ASSERT_TRUE(e2e::Eventually([&] { return MediaPathUp(); }, e2e::WaitLimit()))
            << "the media path did not come up\n"
            << site_->ConferencingOutput(1) << site_->ConferencingOutput(2);
        for (int n : {1, 2})
            ASSERT_TRUE(site_->StartSending(n));

        // Quiet: each conferencing double has every packet the other sent.
        // Each engine counts a frame before it passes it on, so by then both
        // engines and the media double have counted all there is.
        const auto arrived = [&](int n) {
            const std::size_t expected = packets[2 - n];
            const auto received = site_->AskReceived(n);
            return received && (*received)[0] == expected && (*received)[1] == expected;
        };
        ASSERT_TRUE(e2e::Eventually([&] { return arrived(1) && arrived(2); }, e2e::WaitLimit()))
            << Where() << site_->ConferencingOutput(1) << site_->ConferencingOutput(2);
        const auto counts = site_->AskMediaCounts();
        ASSERT_TRUE(counts) << "the media double did not report";

        for (int n : {1, 2}) {
            SCOPED_TRACE(User(n).name);
            // The user's session: the one whose outgoing streams brought the
            // packets of the user's conferencing double.
            const Site::StreamCount* streams = nullptr;
            for (const auto& [session, counted] : *counts)
                if (counted[2].frames == packets[n - 1] && counted[4].frames == packets[n - 1])
                    streams = counted.data();
            ASSERT_NE(streams, nullptr) << "no session of the media double carried " << packets[n - 1]
                                        << " packets a stream";
            const Figures figures = User(n).client->Figures(data[n - 1]);
            const double readAt = e2e::LocalDateNow();
            std::cout << User(n).name << "'s totals:";
            for (const std::int32_t total : figures.totals)
                std::cout << " " << total;
            std::cout << "\n";
            const auto bytes = [](std::uint64_t count) { return static_cast<std::int32_t>(count); };
            EXPECT_EQ(figures.totals,
                      (std::vector<std::int32_t>{bytes(streams[1].sent), bytes(streams[2].received),
                                                 bytes(streams[3].sent), bytes(streams[4].received),
                                                 bytes(streams[5].sent), bytes(streams[5].received)}));
            // Voice and video went both ways; the data stream is up without
            // sharing.
            EXPECT_GT(figures.totals[0], 0);
            EXPECT_GT(figures.totals[3], 0);
            EXPECT_EQ(figures.active, (std::vector<bool>{true, true, true}));
            EXPECT_EQ(figures.secured, (std::vector<bool>{crypt, crypt, crypt}));
            EXPECT_GE(figures.startTime, beforeCall);
            EXPECT_LE(figures.startTime, readAt);
        }

        User(1).client->HangUp(lines[0]);
        for (int n : {1, 2}) {
            EXPECT_TRUE(e2e::WaitForStatus(*User(n).client, lines[n - 1], ConferenceClosed, e2e::WaitLimit()))
                << User(n).name << ": the conference stayed open";
        }
        // The record goes as the media-server connection closes, before its
        // worker thread ends: once each engine is back at its threads and
        // descriptors of before the call.
        for (int n : {1, 2}) {
            const pid_t engine = User(n).engine;
            ASSERT_TRUE(e2e::Eventually([&] { return e2e::CountsOf(engine) == before[n - 1]; }, e2e::WaitLimit()))
                << User(n).name << ": threads now " << e2e::ThreadNames(engine);
        }
        for (int n : {1, 2}) {
            SCOPED_TRACE(User(n).name);
            const Figures figures = User(n).client->Figures(data[n - 1]);
            EXPECT_EQ(figures.totals, std::vector<std::int32_t>(6, 0));
            EXPECT_EQ(figures.active, (std::vector<bool>{false, false, false}));
            EXPECT_EQ(figures.secured, (std::vector<bool>{false, false, false}));
            EXPECT_EQ(figures.startTime, 0.0);
        }
    }
};

// Each user at the Orvane client on the user's own display, against the
// user's engine: ada signs in, alice signs in and calls her, ada's client
// accepts. Each client checks screenshots of its conference window (kept in
// the build folder's test-output): during the call the voice and video graphs
// draw both lines apart and move (the data graph's lines lie at 0: nothing is
// shared), and the media show active and secured (CRYPT 1);
// after the hang-up the graphs are empty, the media not active and not
// secured, the elapsed time 00:00:00.
TEST_F(ConferenceDataEndToEnd, ConferenceWindowsOfBothUsers)
{
    // Alice sends less video and more voice than ada, so that each graph's
    // incoming and outgoing lines run apart.
    site_ = std::make_unique<Site>(folder_.path(), std::vector<std::string>{"--conferencing-args", "1",
                                                                            "--voice-bytes 40 --video-bytes 600"});
    ASSERT_TRUE(site_->Ok()) << site_->Failure();
    const auto client = [&](int n, std::vector<std::string> extra) { return StartOrvane(n, extra); };
    const auto output = [&](int n) { return OrvaneOutput(n); };
    const auto printed = [&](int n, const std::string& start) { return OrvanePrinted(n, start).has_value(); };

    const auto callee = client(2, {});
    ASSERT_TRUE(e2e::Eventually([&] { return printed(2, "signed in") || printed(2, "failed:"); }, e2e::WaitLimit()) &&
                printed(2, "signed in"))
        << output(2);
    const auto caller = client(1, {"--call", User(2).id});
    for (int n : {1, 2})
        EXPECT_TRUE(e2e::Eventually([&] { return printed(n, "during ") || printed(n, "failed:"); }, e2e::WaitLimit()))
            << User(n).name << ":\n" << output(n);
    ::kill(caller->Pid(), SIGUSR1);
    for (e2e::Child* child : {caller.get(), callee.get()})
        EXPECT_TRUE(e2e::Eventually([&] { return !child->Running(); }, e2e::WaitLimit()));
    for (int n : {1, 2}) {
        std::cout << User(n).name << "'s client:\n" << output(n);
        EXPECT_TRUE(printed(n, "during ok")) << User(n).name << ":\n" << output(n);
        EXPECT_TRUE(printed(n, "after ok")) << User(n).name << ":\n" << output(n);
    }
}

TEST_F(ConferenceDataEndToEnd, KeyedStreams)
{
    RunCall(true);
}

TEST_F(ConferenceDataEndToEnd, PlainStreams)
{
    RunCall(false);
}

}  // namespace
