#pragma once

// The test fixture of the two-user cases: the site of testbed/run with both
// users signed in, the call between them, and the checks every case ends
// with (the engines back at their threads and descriptors, no sanitizer
// report in their output).

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testbed/e2e/TwoUsers.h"
#include "testsupport/TempDir.h"

namespace e2e {

using namespace std::chrono_literals;

// Conference states of IConferenceData::Status.
constexpr std::int32_t ConferenceStarted = 2;
constexpr std::int32_t ConferenceClosed = 7;

// The bound of a case's wait for an event: Patience, until the case has
// failed; after that its checks only add to the report, and each is given a
// short while, so that a case whose one wait ran out still reports its own
// failure before ctest's time-out ends it.
inline std::chrono::milliseconds WaitLimit()
{
    return ::testing::Test::HasFailure() ? Patience / 12 : Patience;
}

// Lets both clients take their events for a while.
inline void Pump(Site& site, std::chrono::milliseconds time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
        site[1].client->Drain(20ms);
        site[2].client->Drain(20ms);
    }
}

class TwoUsersCase : public ::testing::Test {
protected:
    // The engines' own output (their bus daemon's) must hold no sanitizer
    // report once they have left.
    void TearDown() override
    {
        site_.reset();
        // Kept on a failure, or always with ZARNO_E2E_KEEP set.
        if (HasFailure() || std::getenv("ZARNO_E2E_KEEP") != nullptr)
            KeepFolder();
        for (int n : {1, 2}) {
            const auto file = folder_.path() / "work" / ("user" + std::to_string(n)) / "bus.out";
            std::ifstream in(file);
            std::ostringstream text;
            text << in.rdbuf();
            const std::string output = text.str();
            EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << "engine of user " << n << ":\n" << output;
            EXPECT_EQ(output.find("runtime error"), std::string::npos) << "engine of user " << n << ":\n" << output;
        }
    }

    // The site with both users signed in; the counts of their engines
    // before any call.
    void SetUpSite(const std::vector<std::string>& flags)
    {
        site_ = std::make_unique<Site>(folder_.path(), flags);
        ASSERT_TRUE(site_->Ok()) << site_->Failure();
        ASSERT_TRUE(site_->SignInBoth()) << site_->Failure();
        Pump(*site_, 500ms);
        for (int n : {1, 2}) {
            before_[n - 1] = CountsOf(User(n).engine);
            descriptorsBefore_[n - 1] = DescriptorNames(User(n).engine);
            threadsBefore_[n - 1] = ThreadNames(User(n).engine);
            std::cout << User(n).name << "'s engine: process " << User(n).engine << "\n";
        }
    }

    Site::User& User(int n) { return (*site_)[n]; }

    // The first user calls the second, who accepts; the lines the call has
    // at either end.
    std::pair<std::int32_t, std::int32_t> Call()
    {
        User(1).client->CallUser(User(2).id, "A call end to end");
        const auto offered = User(2).client->WaitFor("OnAcceptCall");
        if (!offered)
            return {0, 0};
        const std::int32_t calleeLine = std::stoi(offered->arguments[0]);
        EXPECT_EQ(offered->arguments[1], User(1).id);
        // The offer names the caller as the queue server knows the user.
        EXPECT_EQ(offered->arguments[2], "Alice Liddell");
        User(2).client->Accept(calleeLine, true);
        return {1, calleeLine};
    }

    // The site with both users signed in and the first user's call to the
    // second up, each having seen its roster; the lines of the call at either
    // end.
    void SetUpCall(const std::vector<std::string>& flags, std::int32_t (&lines)[2])
    {
        SetUpSite(flags);
        if (HasFatalFailure())
            return;
        const auto [callerLine, calleeLine] = Call();
        ASSERT_NE(calleeLine, 0) << "the call was not offered to " << User(2).name;
        lines[0] = callerLine;
        lines[1] = calleeLine;
        for (int n : {1, 2})
            ASSERT_TRUE(User(n).client->WaitFor("OnConferenceRosterChanged")) << User(n).name << " saw no roster";
    }

    // Both engines are back at their threads and descriptors of before. The
    // engine keeps each tunnel it opened, with its processor thread, for the
    // next connection to that port: through the tunnel the media server's six
    // ports (control and five streams) leave six threads.
    void ExpectEnginesAsBefore(std::size_t keptTunnels = 0)
    {
        for (int n : {1, 2}) {
            const pid_t engine = User(n).engine;
            ProcessCounts was = before_[n - 1];
            was.threads += keptTunnels;
            EXPECT_TRUE(Eventually([&] { return CountsOf(engine) == was; }, e2e::WaitLimit()))
                << User(n).name << ": threads " << CountsOf(engine).threads << " (before " << was.threads
                << "), descriptors " << CountsOf(engine).descriptors << " (before " << was.descriptors
                << "); threads now: " << ThreadNames(engine) << " (before: " << threadsBefore_[n - 1]
                << "); descriptors beyond those of before: " << NewDescriptors(n);
        }
    }

    // The engine's descriptors that it did not hold before the call, or that
    // stand for something else now.
    std::string NewDescriptors(int n)
    {
        std::string text;
        for (const auto& [fd, name] : DescriptorNames(User(n).engine)) {
            const auto was = descriptorsBefore_[n - 1].find(fd);
            if (was == descriptorsBefore_[n - 1].end() || was->second != name)
                text += "\n  " + std::to_string(fd) + ": " + name;
        }
        return text.empty() ? "none" : text;
    }

    // The statistics records of the call's conference, as each user's
    // conference data shows them: while the call runs a start time and
    // traffic counted; once it has ended (the records gone) a start time of
    // 0, nothing counted, no stream connected or keyed. A line whose
    // conference never came shows nothing either way.
    void ExpectStatistics(const std::int32_t (&lines)[2], bool kept)
    {
        for (int n : {1, 2}) {
            testbed::ScriptedClient& client = *User(n).client;
            const std::int32_t line = lines[n - 1];
            if (client.ConferenceStatus(line) == testbed::ScriptedClient::NoConference) {
                EXPECT_FALSE(kept) << User(n).name << ": no conference on line " << line;
                continue;
            }
            std::string seen;
            const auto matches = [&] {
                const auto figures = client.Figures(client.ConferenceDataOf(line));
                const double start = figures.startTime;
                std::int64_t total = 0;
                for (const std::int32_t count : figures.totals)
                    total += count;
                bool flag = false;
                for (const auto& flags : {figures.active, figures.secured})
                    for (const bool set : flags)
                        flag = flag || set;
                seen = "start time " + std::to_string(start) + ", " + std::to_string(total) + " bytes counted, " +
                       (flag ? "a stream connected or keyed" : "no stream connected or keyed");
                return kept ? start > 0 && total > 0 : start == 0 && total == 0 && !flag;
            };
            // The records go as the media server's control connection closes,
            // which may come a moment after the conference closed.
            EXPECT_TRUE(kept ? matches() : Eventually(matches, e2e::WaitLimit()))
                << User(n).name << (kept ? ": no statistics during the call: " : ": statistics left after the call: ")
                << seen;
        }
    }

#ifdef ZARNO_ORVANE_USER
    // The user's Orvane client (orvane-user) on the user's display and bus,
    // against the user's engine, with the arguments after the sign-in ones;
    // what it prints goes to a file of the case's folder.
    std::unique_ptr<Child> StartOrvane(int n, const std::vector<std::string>& extra)
    {
        std::string sanitizer = "strict_string_checks=0";
        // The X keyboard library hands Qt strings without their terminating
        // zero inside the length it gives; strict string checks take that for
        // an overflow in the system library.
        if (const char* options = std::getenv("ASAN_OPTIONS"); options != nullptr && *options != '\0')
            sanitizer = std::string(options) + ":" + sanitizer;
        std::vector<std::string> command{"ASAN_OPTIONS=" + sanitizer, "QT_QPA_PLATFORM=xcb",
                                         "ZARNO_TEST_OUTPUT=" ZARNO_BUILD_DIR "/test-output",
                                         ZARNO_ORVANE_USER, User(n).name, User(n).password, "Zarno", User(n).name};
        command.insert(command.end(), extra.begin(), extra.end());
        return std::make_unique<Child>(site_->AsUser(n, command), OrvaneFile(n));
    }
#endif
    // What the user's Orvane client printed so far.
    std::string OrvaneOutput(int n)
    {
        std::ifstream in(OrvaneFile(n));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The rest of the client's first line that starts so, once it printed one
    // (other lines come from the libraries it uses).
    std::optional<std::string> OrvanePrinted(int n, const std::string& start)
    {
        std::istringstream lines(OrvaneOutput(n));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(start, 0) == 0)
                return line.substr(start.size());
        return std::nullopt;
    }

    testsupport::TempDir folder_;
    std::unique_ptr<Site> site_;
    ProcessCounts before_[2];
    std::map<int, std::string> descriptorsBefore_[2];
    std::string threadsBefore_[2];

private:
    // Copies the case's files (what the doubles, buses and engines wrote,
    // their logs) to the test output folder, for a failure to be traced.
    void KeepFolder()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path kept = testsupport::TestOutputDir() /
                                           (std::string("e2e-") + test->test_suite_name() + "." + test->name() + "-" +
                                            std::to_string(::getpid()));
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(folder_.path(), error), end; !error && it != end;
             it.increment(error)) {
            if (!it->is_regular_file())
                continue;
            const std::filesystem::path to = kept / std::filesystem::relative(it->path(), folder_.path());
            std::error_code ignored;
            std::filesystem::create_directories(to.parent_path(), ignored);
            std::filesystem::copy_file(it->path(), to, std::filesystem::copy_options::overwrite_existing, ignored);
        }
        std::cout << "the case's files are kept in " << kept.string() << "\n";
    }

    std::filesystem::path OrvaneFile(int n) { return folder_.path() / ("orvane-" + User(n).name + ".out"); }
};

}  // namespace e2e
