#pragma once

// The site doubles of testbed/run with two users, each on a private bus with
// an engine and a conferencing double, as the end-to-end cases drive them.

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testbed/client/ScriptedClient.h"
#include "testbed/common/Patience.h"
#include "testbed/conferencing/ConferencingDouble.h"

namespace e2e {

// How long a case waits for an event of the site before it fails and says
// which: the bound of every test's waits.
inline constexpr std::chrono::milliseconds Patience = testbed::Patience;
// How long a process of the site is given to end by itself, when told to at
// the end of a case, before it is killed: its end is not what the case
// checks, and a hung one must not hold the case's clean-up.
inline constexpr std::chrono::milliseconds StopGrace = testbed::Patience / 6;

using RecordedPacket = testbed::RtpRecordEntry;

// Reads a record file; nothing when it cannot be read.
std::optional<std::vector<RecordedPacket>> ReadRecord(const std::filesystem::path& file);

// What went one way on one stream: the packets one double sent and the other
// received. Empty when the received ones are the sent ones unchanged (payload,
// timestamp, marker, payload type), a gap-free run of them in order, with
// sequence numbers running on by one and one source; otherwise what is wrong.
// Packets whose payload names a double of neither record (another run's, on
// the same host) are left out, and their count printed. `medium` is
// testbed::ConferencingDouble::Voice or Video.
std::string CheckDirection(const std::vector<RecordedPacket>& sender, const std::vector<RecordedPacket>& receiver,
                           int medium, std::size_t atLeast);

// The threads and descriptors of a process.
struct ProcessCounts {
    std::size_t threads = 0;
    std::size_t descriptors = 0;
    bool operator==(const ProcessCounts&) const = default;
};
ProcessCounts CountsOf(pid_t pid);
// The names of the process's threads, for a report.
std::string ThreadNames(pid_t pid);
// What each of the process's descriptors is, by descriptor: the file, or a
// TCP or UDP socket's local and remote address as the process's network shows
// them; for a report of what a process holds beyond a snapshot of before.
std::map<int, std::string> DescriptorNames(pid_t pid);

// A process of the test's own, in a process group of its own. It is sent
// SIGTERM when the test's process ends without stopping it (a test ended by
// ctest's time-out), so that it stops what it started in turn.
class Child {
public:
    Child(const std::vector<std::string>& command, const std::filesystem::path& output);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    // Sends the signal and waits for the end, at most the time given (then
    // kills it); the exit status, or -1 when it had to be killed.
    int Stop(int signal, std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// A packet tshark read on the loopback interface.
struct WirePacket {
    std::uint32_t ssrc = 0;
    std::uint32_t seq = 0;
    std::uint32_t payloadType = 0;
};

// tshark capturing UDP on the loopback interface for as long as it lives.
class Capture {
public:
    // Starts tshark, without waiting for it.
    explicit Capture(const std::filesystem::path& folder);
    ~Capture();
    // Waits until tshark captures; whether it does (installed and allowed to
    // capture here).
    bool WaitUntilCapturing();
    bool Running() const { return running_; }
    // Stops the capture and reads its RTP packets (found by tshark's heuristic).
    std::vector<WirePacket> Stop();
    // Whether tshark reported packets the kernel dropped.
    bool Dropped() const { return dropped_; }

private:
    std::filesystem::path file_;
    std::filesystem::path log_;
    std::unique_ptr<Child> tshark_;
    bool running_ = false;
    bool dropped_ = false;
};

class Site {
public:
    // One user of the site.
    struct User {
        std::string name, password, id, bus, display;
        pid_t conferencing = 0;
        std::filesystem::path conferencingOut, record;
        std::unique_ptr<testbed::ScriptedClient> client;
        pid_t engine = 0;
    };

    // Starts testbed/run with two users and the flags given, and waits for
    // all to serve (each at most Patience); Ok() tells whether all serve,
    // and Failure() otherwise what the start was waiting for.
    Site(const std::filesystem::path& folder, const std::vector<std::string>& flags);
    ~Site();

    bool Ok() const { return ok_; }
    const std::string& Failure() const { return failure_; }
    User& operator[](int n) { return users_[n - 1]; }

    // Makes both users' clients (which start their engines) and signs both
    // in at once; false (with the reason in Failure) when a sign-in did not
    // succeed.
    bool SignInBoth();
    // Stops the user's conferencing double with the signal (SIGTERM: it
    // writes its record); its output afterwards.
    std::string StopConferencing(int n, int signal = SIGTERM);
    // One command line to the queue (media) double's control port; its answer
    // line.
    std::string QueueCommand(const std::string& command);
    std::string MediaCommand(const std::string& command);
    // What the user's conferencing double printed so far.
    std::string ConferencingOutput(int n) const;
    // The command that runs the program given as user n: on the user's
    // display and bus, with the user's ZARNO_HOME and XDG folders.
    std::vector<std::string> AsUser(int n, const std::vector<std::string>& command) const;

    // Starts the timed packets of the user's conferencing double when it was
    // told to wait for that (--wait-to-send).
    bool StartSending(int n);
    // Asks the user's conferencing double how many packets it has received so
    // far: voice, then video; nothing when it did not answer.
    std::optional<std::array<std::size_t, 2>> AskReceived(int n);
    // What the media double counted on one stream of a session.
    struct StreamCount {
        std::uint64_t received = 0;  // whole frames read, length fields included, hellos not
        std::uint64_t sent = 0;
        std::uint64_t frames = 0;    // frames read
        bool hello = false;          // its valid hello was read
    };
    // By session id; streams 1 to 5 at [1] to [5].
    using MediaCounts = std::map<std::string, std::array<StreamCount, 6>>;
    // Asks the media double what it has counted so far; nothing when it did
    // not answer.
    std::optional<MediaCounts> AskMediaCounts();

private:
    // One user's sign-in; empty, or what went wrong.
    std::string SignIn(User& user);

    std::filesystem::path folder_;
    std::unique_ptr<Child> run_;
    pid_t media_ = 0;
    std::uint16_t queueControl_ = 0;
    std::uint16_t mediaControl_ = 0;
    std::filesystem::path mediaOut_;
    User users_[2];
    bool ok_ = false;
    std::string failure_;
};

// Waits until the condition holds, at most the time given.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// Puts the calling thread, and so what it starts and the threads it makes
// later, in a network of its own with its loopback up, once per process (the
// site and a capture of its loopback call it first). Empty, or why the
// process shares the machine's network.
std::string IsolateNetwork();

// Takes the client's events until the conference of the line has the status,
// at most the time given; whether it has.
bool WaitForStatus(testbed::ScriptedClient& client, std::int32_t line, std::int32_t status,
                   std::chrono::milliseconds limit);

// Sends a running double SIGUSR1 and waits until its output (the file) holds
// one more line that starts with `last`, the last line of its report; the
// lines it printed since the previous report, or nothing when it did not
// answer in time.
std::optional<std::vector<std::string>> AskReport(pid_t pid, const std::filesystem::path& output,
                                                  const std::string& last);

// The local time now as an OLE date, in whole seconds as the engine's dates
// carry it.
double LocalDateNow();

}  // namespace e2e
