// One engine's relay between a conferencing application and the media server's
// streams, against a plain copy loop moving the same packets between the same
// kinds of sockets.
//
//   bench_relay [--seconds S] [--rate PPS] [--rounds N] [--only TEXT]
//               (TEXT: part of the case names to run)
//
// This process plays both ends: the media double (direct streams, CRYPT off and
// on) and the conferencing double. The relay (the engine's relay endpoint,
// media exchange and media control) runs in a child process of its own, and so
// does the copy loop: a thread that reads a UDP datagram, puts the 2-byte
// length before it and writes it to TCP, and one that reads such frames from
// TCP and sends each as a datagram. The CPU time of each child over a case,
// divided by the packets it moved, is its cost per packet.
//
// Every case sends `rate` packets a second, paced by a timerfd that ticks every
// 100 us (the packets due by each tick go out together), for `seconds` through
// each side:
//   to-server: the conferencing double's voice (session 1 to stream 2) or
//              video (session 2 to stream 4);
//   to-conferencing: the media double's frames on stream 1 or 3 to the double;
// with 24- and 1000-byte payloads. Each payload carries its packet number and
// send time (CLOCK_MONOTONIC), so the receiving end measures the one-way delay.
// The relay and the copy loop take turns in `rounds` equal rounds, and each
// side's figures are taken over all its rounds. On a shared or virtual machine
// a few stalls of some milliseconds decide a p99; taking turns spreads a busy
// spell of the host over both sides instead of giving it to whichever side ran
// through it whole.
// Targets per stream: the rate delivered without loss (50 000 a second), p99
// delay under 1 ms, CPU per packet at most 1.2 times the copy loop's. Each
// child's system calls (every kind, counted by the kernel's raw_syscalls
// tracepoint over all its threads; "n/a" where this process may not count
// them) and its voluntary context switches (its threads' sleeps: waits, polls,
// hand-offs) are given per packet as well.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <linux/perf_event.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ctl/GlobalUniqueId.h"
#include "ctl/SecurityCodec.h"
#include "corvex/media/EndPoint.h"
#include "corvex/media/MediaControl.h"
#include "corvex/media/MediaExchange.h"
#include "h323/RTP_UDP.h"
#include "testbed/conferencing/ConferencingDouble.h"
#include "testbed/conferencing/OutputLines.h"
#include "testbed/media/MediaServerDouble.h"

namespace {

using testbed::ConferencingDouble;
using testbed::MediaServerDouble;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* ConferenceText = "C0FE0000-0000-4000-8000-00000000BE9C";

std::int64_t NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void PutBig(std::uint8_t* at, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        at[i] = static_cast<std::uint8_t>(value);
}

std::uint64_t GetBig(const std::uint8_t* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | at[i];
    return value;
}

// An RTP packet of the medium's payload type with n payload bytes; Stamp
// writes the number and the send time into it.
Bytes Packet(std::uint8_t payloadType, std::size_t n)
{
    Bytes packet(12 + n, 0x5A);
    packet[0] = 0x80;
    packet[1] = payloadType;
    PutBig(packet.data() + 8, 0x0BE9C0DE, 4);
    return packet;
}

void Stamp(Bytes& packet, std::uint32_t number)
{
    PutBig(packet.data() + 2, number, 2);
    PutBig(packet.data() + 4, number * 240u, 4);
    PutBig(packet.data() + 12, number, 4);
    PutBig(packet.data() + 16, static_cast<std::uint64_t>(NowNs()), 8);
}

// Runs the step (a read or write of what is left from an offset) until the
// whole size has gone through; false when the socket ends or fails.
template <class Step>
bool Whole(std::size_t size, Step step)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = step(done, size - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    return Whole(size, [&](std::size_t at, std::size_t left) { return write(fd, data + at, left); });
}

bool ReadAll(int fd, std::uint8_t* data, std::size_t size)
{
    return Whole(size, [&](std::size_t at, std::size_t left) { return read(fd, data + at, left); });
}

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The copy loop's datagram sockets get the receive buffer the RTP sessions of
// the relay and of the conferencing double ask for, so that both sides meet a
// stalled reader with the same room.
int BoundSocket(int type, std::uint16_t& port)
{
    const int fd = socket(AF_INET, type, 0);
    if (fd >= 0 && type == SOCK_DGRAM) {
        const int size = rtp::RTP_UDP::DataReceiveBufferBytes;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("bench_relay: socket");
        std::exit(1);
    }
    port = ntohs(address.sin_port);
    return fd;
}

// ---- The children ----

// The engine's relay for one conference, until standard input ends.
int RelayChild(const char* conferencingAddress, const char* mediaPort)
{
    ctl::SecurityCodec::Initialize(1);
    ctl::GlobalUniqueId conference;
    conference.FromString(ConferenceText);
    auto exchange = std::make_unique<MediaExchange>(std::make_unique<EndPoint>());
    auto control = std::make_unique<MediaControl>(nullptr, exchange.get());
    control->Connect(ctl::String(conferencingAddress), "127.0.0.1", false, 0,
                     static_cast<std::uint32_t>(std::strtoul(mediaPort, nullptr, 10)), 0, conference, true, true,
                     false, false);
    char byte = 0;
    while (read(0, &byte, 1) > 0) {
    }
    control.reset();
    exchange.reset();
    return 0;
}

// The copy loop: datagrams to its UDP port go out framed on the first TCP
// connection; frames of the second go out as datagrams to the back port.
int CopyChild(const char* tcpPort, const char* backPort)
{
    std::uint16_t udpPort = 0;
    const int udp = BoundSocket(SOCK_DGRAM, udpPort);
    const sockaddr_in tcpTo = Loopback(static_cast<std::uint16_t>(std::strtoul(tcpPort, nullptr, 10)));
    int streams[2];
    for (int& fd : streams) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&tcpTo), sizeof tcpTo) != 0) {
            std::perror("bench_relay: copy loop connect");
            return 1;
        }
    }
    std::printf("port %u\n", static_cast<unsigned>(udpPort));
    std::fflush(stdout);
    std::thread out([&] {
        std::uint8_t buffer[2 + 65536];
        for (;;) {
            const ssize_t n = recv(udp, buffer + 2, sizeof buffer - 2, 0);
            if (n <= 0)
                return;
            const auto total = static_cast<std::uint16_t>(n + 2);
            buffer[0] = static_cast<std::uint8_t>(total & 0xFF);
            buffer[1] = static_cast<std::uint8_t>(total >> 8);
            if (!WriteAll(streams[0], buffer, static_cast<std::size_t>(total)))
                return;
        }
    });
    std::thread back([&] {
        const sockaddr_in to = Loopback(static_cast<std::uint16_t>(std::strtoul(backPort, nullptr, 10)));
        std::uint8_t buffer[65536];
        for (;;) {
            if (!ReadAll(streams[1], buffer, 2))
                return;
            const std::size_t total = buffer[0] | (buffer[1] << 8);
            if (total < 2 || !ReadAll(streams[1], buffer, total - 2))
                return;
            sendto(udp, buffer, total - 2, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    });
    char byte = 0;
    while (read(0, &byte, 1) > 0) {
    }
    // The threads are blocked in their reads: the process ends under them.
    std::fflush(stdout);
    _exit(0);
}

// ---- The parent ----

// A child process of this program, its standard input and output on pipes.
struct Child {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    // Counts the system calls of the child and of every thread it starts; -1
    // when they cannot be counted.
    int syscallCounter = -1;

    static Child Start(const std::vector<std::string>& arguments)
    {
        int in[2], out[2], go[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0) {
            std::perror("bench_relay: pipe");
            std::exit(1);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        Child child;
        child.pid = fork();
        if (child.pid == 0) {
            // Waits until the parent counts its system calls, so that every
            // thread it starts is counted.
            char byte = 0;
            close(go[1]);
            [[maybe_unused]] const ssize_t r = read(go[0], &byte, 1);
            dup2(in[0], 0);
            dup2(out[1], 1);
            execv("/proc/self/exe", argv.data());
            _exit(127);
        }
        child.syscallCounter = CountSystemCalls(child.pid);
        close(go[0]);
        close(go[1]);
        close(in[0]);
        close(out[1]);
        child.input = in[1];
        child.output = out[0];
        return child;
    }
    // A line of its output, or empty when it ends.
    std::string ReadLine() const
    {
        std::string line;
        char c = 0;
        while (read(output, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    void Stop()
    {
        if (pid < 0)
            return;
        close(input);
        int status = 0;
        waitpid(pid, &status, 0);
        close(output);
        if (syscallCounter >= 0)
            close(syscallCounter);
        syscallCounter = -1;
        pid = -1;
    }
    // What all its threads have used so far.
    struct Usage {
        std::int64_t cpuNs = 0;
        std::int64_t syscalls = -1;
        std::int64_t sleeps = 0;
        Usage operator-(const Usage& before) const
        {
            return {cpuNs - before.cpuNs, syscalls >= 0 ? syscalls - before.syscalls : -1, sleeps - before.sleeps};
        }
    };
    Usage Used() const
    {
        Usage total;
        std::uint64_t calls = 0;
        if (syscallCounter >= 0 && read(syscallCounter, &calls, sizeof calls) == sizeof calls)
            total.syscalls = static_cast<std::int64_t>(calls);
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR* dir = opendir(tasks.c_str());
        if (dir == nullptr)
            return total;
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const std::string task = tasks + "/" + entry->d_name;
            std::ifstream stat(task + "/schedstat");
            std::int64_t ns = 0;
            if (stat >> ns)
                total.cpuNs += ns;
            total.sleeps += Field(task + "/status", "voluntary_ctxt_switches:");
        }
        closedir(dir);
        return total;
    }

private:
    // A counter of the raw_syscalls:sys_enter tracepoint for the process and
    // the threads it starts from now on; -1 when it cannot be had.
    static int CountSystemCalls(pid_t process)
    {
        std::ifstream idFile("/sys/kernel/tracing/events/raw_syscalls/sys_enter/id");
        std::uint64_t id = 0;
        if (!(idFile >> id))
            return -1;
        perf_event_attr attr{};
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_TRACEPOINT;
        attr.config = id;
        attr.inherit = 1;
        return static_cast<int>(syscall(SYS_perf_event_open, &attr, process, -1, -1, PERF_FLAG_FD_CLOEXEC));
    }
    // The number after the name in a /proc file of name-value lines; 0 without it.
    static std::int64_t Field(const std::string& file, const std::string& name)
    {
        std::ifstream in(file);
        for (std::string word; in >> word;) {
            if (word == name) {
                std::int64_t value = 0;
                in >> value;
                return value;
            }
        }
        return 0;
    }
};

// Delays of the packets of a case as they arrive, from any thread.
class Arrivals {
public:
    void Reset(std::size_t expected)
    {
        std::lock_guard guard(lock_);
        delays_.clear();
        delays_.reserve(expected);
        last_ = 0;
    }
    void Add(const std::uint8_t* payload, std::size_t size)
    {
        if (size < 12)
            return;
        const std::int64_t now = NowNs();
        const auto sent = static_cast<std::int64_t>(GetBig(payload + 4, 8));
        std::lock_guard guard(lock_);
        delays_.push_back(now - sent);
        last_ = now;
        changed_.notify_all();
    }
    // Waits until n have arrived, or nothing came for a second.
    void WaitFor(std::size_t n)
    {
        std::unique_lock guard(lock_);
        for (;;) {
            const std::size_t had = delays_.size();
            if (had >= n || !changed_.wait_for(guard, std::chrono::seconds(1), [&] {
                    return delays_.size() != had;
                }))
                return;
        }
    }
    std::vector<std::int64_t> Delays()
    {
        std::lock_guard guard(lock_);
        return delays_;
    }
    std::int64_t Last()
    {
        std::lock_guard guard(lock_);
        return last_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::int64_t> delays_;
    std::int64_t last_ = 0;
};

struct Figures {
    std::size_t sent = 0;
    std::size_t received = 0;
    double rate = 0;  // delivered a second, first send to last arrival
    double p50Us = 0, p99Us = 0, maxUs = 0;
    // The median of the rounds' own p99s: the p99 of a typical round, which a
    // stall of the host falling into one round leaves as it is (one long stall
    // can decide the p99 of all rounds together).
    double roundP99Us = 0;
    double cpuNsPerPacket = 0;
    double callsPerPacket = -1;
    double sleepsPerPacket = 0;
};

// The delay at quantile q of the delays, which are sorted, in microseconds.
double QuantileUs(const std::vector<std::int64_t>& sorted, double q)
{
    if (sorted.empty())
        return 0;
    const auto at = std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())));
    return static_cast<double>(sorted[at]) / 1000.0;
}

// What one round of a case measured on one side.
struct Round {
    std::size_t sent = 0;
    std::int64_t start = 0;
    std::int64_t last = 0;  // the last arrival
    std::vector<std::int64_t> delays;
    Child::Usage used;
    // Whether the side moved every packet sent (see Summarise).
    bool movedAll = false;
};

// The figures of one side over its rounds. The CPU time is divided by the
// packets the relay (or copy loop) moved: those that arrived at the far end
// when they came to it as datagrams (the kernel may drop datagrams before it
// reads them), all that were sent when they came over TCP (what it sends on
// may still be lost in the receiver's socket). The rate is what arrived over
// the rounds' time from first send to last arrival.
Figures Summarise(const std::vector<Round>& rounds)
{
    std::size_t sent = 0, moved = 0;
    std::int64_t spanNs = 0;
    Child::Usage used;
    used.syscalls = 0;
    std::vector<std::int64_t> delays;
    std::vector<double> roundP99s;
    for (const Round& round : rounds) {
        sent += round.sent;
        moved += round.movedAll ? round.sent : round.delays.size();
        if (round.last > round.start)
            spanNs += round.last - round.start;
        used.cpuNs += round.used.cpuNs;
        used.sleeps += round.used.sleeps;
        used.syscalls = used.syscalls >= 0 && round.used.syscalls >= 0 ? used.syscalls + round.used.syscalls : -1;
        delays.insert(delays.end(), round.delays.begin(), round.delays.end());
        std::vector<std::int64_t> own = round.delays;
        std::sort(own.begin(), own.end());
        if (!own.empty())
            roundP99s.push_back(QuantileUs(own, 0.99));
    }
    Figures figures;
    figures.sent = sent;
    figures.received = delays.size();
    if (!delays.empty()) {
        std::sort(delays.begin(), delays.end());
        figures.p50Us = QuantileUs(delays, 0.50);
        figures.p99Us = QuantileUs(delays, 0.99);
        figures.maxUs = static_cast<double>(delays.back()) / 1000.0;
        std::sort(roundP99s.begin(), roundP99s.end());
        const std::size_t middle = roundP99s.size() / 2;
        figures.roundP99Us = roundP99s.size() % 2 ? roundP99s[middle] : (roundP99s[middle - 1] + roundP99s[middle]) / 2;
        figures.rate = spanNs > 0 ? static_cast<double>(delays.size()) * 1e9 / static_cast<double>(spanNs) : 0;
        const auto perPacket = [&](std::int64_t total) {
            return moved > 0 ? static_cast<double>(total) / static_cast<double>(moved) : 0;
        };
        figures.cpuNsPerPacket = perPacket(used.cpuNs);
        if (used.syscalls >= 0)
            figures.callsPerPacket = perPacket(used.syscalls);
        figures.sleepsPerPacket = perPacket(used.sleeps);
    }
    return figures;
}

// Calls send(first + i) for count packets at the rate (0: at once): each tick
// of a timerfd sends the packets due by then, so that the pacing sleeps
// between ticks instead of taking a core from the processes it measures.
// Returns the start time.
template <class Send>
std::int64_t Pace(unsigned rate, std::size_t count, std::uint32_t first, Send send)
{
    constexpr std::int64_t TickNs = 100000;
    const std::int64_t start = NowNs();
    const int timer = rate != 0 ? timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC) : -1;
    if (timer >= 0) {
        itimerspec ticks{};
        ticks.it_interval.tv_nsec = TickNs;
        ticks.it_value.tv_nsec = TickNs;
        timerfd_settime(timer, 0, &ticks, nullptr);
    }
    for (std::size_t i = 0; i < count;) {
        if (timer >= 0) {
            std::uint64_t expirations = 0;
            if (read(timer, &expirations, sizeof expirations) < 0 && errno != EINTR)
                break;
        }
        const std::int64_t now = NowNs();
        // Every packet whose time has come by this tick (all of them at rate 0).
        const std::size_t due =
            rate != 0 ? std::min(count, static_cast<std::size_t>((now - start) * rate / 1000000000) + 1) : count;
        for (; i < due; ++i)
            send(first + static_cast<std::uint32_t>(i));
    }
    if (timer >= 0)
        close(timer);
    return start;
}

struct Options {
    double seconds = 3;
    unsigned rate = 50000;
    unsigned rounds = 10;
    std::string only;
};

// The copy loop and the parent's ends of its sockets.
class CopyLoop {
public:
    void Start(const std::string& self)
    {
        std::uint16_t tcpPort = 0, backPort = 0;
        const int listener = BoundSocket(SOCK_STREAM, tcpPort);
        listen(listener, 2);
        back_ = BoundSocket(SOCK_DGRAM, backPort);
        child_ = Child::Start({self, "--copy-child", std::to_string(tcpPort), std::to_string(backPort)});
        for (int& fd : streams_) {
            fd = accept(listener, nullptr, nullptr);
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
        close(listener);
        const std::string line = child_.ReadLine();
        udpTo_ = Loopback(static_cast<std::uint16_t>(std::strtoul(line.c_str() + 5, nullptr, 10)));
        sender_ = socket(AF_INET, SOCK_DGRAM, 0);
        readers_.emplace_back([this] {
            std::uint8_t buffer[65536];
            for (;;) {
                if (!ReadAll(streams_[0], buffer, 2))
                    return;
                const std::size_t total = buffer[0] | (buffer[1] << 8);
                if (total < 2 || !ReadAll(streams_[0], buffer, total - 2))
                    return;
                if (total - 2 >= 12)
                    arrivals.Add(buffer + 12, total - 14);
            }
        });
        readers_.emplace_back([this] {
            std::uint8_t buffer[65536];
            for (;;) {
                const ssize_t n = recv(back_, buffer, sizeof buffer, 0);
                if (n <= 0)
                    return;
                if (n >= 12)
                    arrivals.Add(buffer + 12, static_cast<std::size_t>(n) - 12);
            }
        });
    }
    void Stop()
    {
        child_.Stop();
        shutdown(streams_[0], SHUT_RDWR);
        shutdown(back_, SHUT_RDWR);
        for (std::thread& reader : readers_)
            reader.join();
        for (int fd : {streams_[0], streams_[1], back_, sender_})
            close(fd);
    }
    // A round of count packets numbered from first.
    Round Run(bool toServer, std::size_t payloadBytes, unsigned rate, std::size_t count, std::uint32_t first)
    {
        arrivals.Reset(count);
        Bytes packet = Packet(4, payloadBytes);
        Bytes frame(2 + packet.size());
        const Child::Usage before = child_.Used();
        const std::int64_t start = Pace(rate, count, first, [&](std::uint32_t number) {
            Stamp(packet, number);
            if (toServer) {
                sendto(sender_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&udpTo_),
                       sizeof udpTo_);
                return;
            }
            frame[0] = static_cast<std::uint8_t>(frame.size() & 0xFF);
            frame[1] = static_cast<std::uint8_t>(frame.size() >> 8);
            std::copy(packet.begin(), packet.end(), frame.begin() + 2);
            WriteAll(streams_[1], frame.data(), frame.size());
        });
        arrivals.WaitFor(count);
        return {count, start, arrivals.Last(), arrivals.Delays(), child_.Used() - before, !toServer};
    }

    Arrivals arrivals;

private:
    Child child_;
    int streams_[2] = {-1, -1};
    int back_ = -1;
    int sender_ = -1;
    sockaddr_in udpTo_{};
    std::vector<std::thread> readers_;
};

// One conference through the relay child: the media double with CRYPT as
// given, the conferencing double with payloads of the size.
class RelaySetup {
public:
    RelaySetup(const std::string& self, bool crypt, std::size_t payloadBytes) : payloadBytes_(payloadBytes)
    {
        testbed::MediaServerScenario scenario;
        scenario.crypt = crypt;
        server_ = std::make_unique<MediaServerDouble>(scenario);
        server_->ObserveFrames([this](const MediaServerDouble::Frame& frame) {
            if (frame.payload.size() >= 24)
                arrivals.Add(frame.payload.data() + 12, frame.payload.size() - 12);
            return false;
        });
        server_->Start();
        testbed::ConferencingScenario call;
        call.voice = {0, static_cast<std::uint32_t>(payloadBytes)};
        call.video = {0, static_cast<std::uint32_t>(payloadBytes)};
        conferencing_ = std::make_unique<ConferencingDouble>(call, lines_.Sink());
        child_ = Child::Start({self, "--relay-child", conferencing_->Address(), std::to_string(server_->Port())});
        ready_ = server_->WaitUntil([](MediaServerDouble& s) { return s.Hellos().size() >= 4; },
                                    std::chrono::seconds(20));
        for (const char* line : {"channel open voice transmit", "channel open voice receive",
                                 "channel open video transmit", "channel open video receive"})
            ready_ = ready_ && lines_.WaitFor(line);
    }
    ~RelaySetup()
    {
        child_.Stop();
        conferencing_->Stop();
        conferencing_.reset();
        server_.reset();
    }
    bool Ready() const { return ready_; }

    // A round of count packets; those the media double sends are numbered
    // from first (the conferencing double numbers its own).
    Round Run(bool toServer, int medium, unsigned rate, std::size_t count, std::uint32_t first)
    {
        arrivals.Reset(count);
        const std::size_t recordFrom = conferencing_->Record().size();
        const std::size_t receivedBefore = conferencing_->ReceivedCount(medium);
        const int stream = medium == ConferencingDouble::Voice ? 1 : 3;
        Bytes packet = Packet(medium == ConferencingDouble::Voice ? 4 : 34, payloadBytes_);
        std::size_t sent = 0;
        const Child::Usage before = child_.Used();
        const std::int64_t start = Pace(rate, count, first, [&](std::uint32_t number) {
            if (toServer) {
                sent += conferencing_->Send(medium) ? 1 : 0;
                return;
            }
            Stamp(packet, number);
            sent += server_->Inject(stream, packet);
        });
        if (toServer) {
            arrivals.WaitFor(sent);
            return {sent, start, arrivals.Last(), arrivals.Delays(), child_.Used() - before, false};
        }
        // The double keeps what arrives, with its arrival time.
        for (std::size_t had = 0;;) {
            conferencing_->WaitForReceived(medium, receivedBefore + sent, std::chrono::seconds(1));
            const std::size_t now = conferencing_->ReceivedCount(medium);
            if (now >= receivedBefore + sent || now == had)
                break;
            had = now;
        }
        const Child::Usage used = child_.Used() - before;
        std::vector<std::int64_t> delays;
        std::int64_t last = 0;
        const auto record = conferencing_->Record();
        for (std::size_t i = recordFrom; i < record.size(); ++i) {
            const testbed::RtpRecordEntry& entry = record[i];
            if (entry.sent || entry.medium != medium || !entry.numbered)
                continue;
            delays.push_back(entry.timeUs * 1000 - entry.sendTimeNs);
            last = std::max(last, entry.timeUs * 1000);
        }
        return {sent, start, last, std::move(delays), used, true};
    }

    Arrivals arrivals;

private:
    std::size_t payloadBytes_;
    testbed::OutputLines lines_;
    std::unique_ptr<MediaServerDouble> server_;
    std::unique_ptr<ConferencingDouble> conferencing_;
    Child child_;
    bool ready_ = false;
};

void PrintFigures(const char* who, const Figures& f)
{
    char calls[16] = "n/a";
    if (f.callsPerPacket >= 0)
        std::snprintf(calls, sizeof calls, "%5.2f", f.callsPerPacket);
    std::printf("  %-7s sent %7zu lost %6zu  %8.0f pkt/s  delay p50 %7.1f us  p99 %7.1f us  max %8.1f us  "
                "rounds' p99 median %7.1f us  cpu %7.0f ns/pkt  system calls %s/pkt  sleeps %5.2f/pkt\n",
                who, f.sent, f.sent - std::min(f.sent, f.received), f.rate, f.p50Us, f.p99Us, f.maxUs,
                f.roundP99Us, f.cpuNsPerPacket, calls, f.sleepsPerPacket);
}

int RunCases(const std::string& self, const Options& options)
{
    ctl::SecurityCodec::Initialize(1);
    if (ctl::SecurityCodec::AvailableProviders() == 0) {
        std::fprintf(stderr, "bench_relay: no cryptographic provider\n");
        return 1;
    }
    CopyLoop anchor;
    anchor.Start(self);
    const auto count = static_cast<std::size_t>(options.rate ? options.rate * options.seconds : 200000);
    const std::size_t perRound = std::max<std::size_t>(1, count / options.rounds);
    int missed = 0;
    std::printf("bench_relay: %u packets/s for %.1f s a case and side, in %u rounds taken in turn; targets: "
                ">= 50000 packets/s without loss, p99 < 1000 us, cpu <= 1.2 x copy loop; beside the copy loop: no "
                "loss where it loses none, p99 <= 2 x its p99\n",
                options.rate, options.seconds, options.rounds);
    for (const bool crypt : {false, true}) {
        for (const std::size_t payloadBytes : {std::size_t{24}, std::size_t{1000}}) {
            const std::string setupName = std::string(crypt ? "crypt-on" : "crypt-off") + " " +
                                          std::to_string(payloadBytes) + "B";
            const auto caseName = [&](bool toServer, int medium) {
                const bool voice = medium == ConferencingDouble::Voice;
                return setupName + (toServer ? " to-server " : " to-conferencing ") +
                       (voice ? (toServer ? "voice stream 2" : "voice stream 1")
                              : (toServer ? "video stream 4" : "video stream 3"));
            };
            const auto wanted = [&](const std::string& name) {
                return options.only.empty() || name.find(options.only) != std::string::npos;
            };
            bool anyWanted = false;
            for (const bool toServer : {true, false})
                for (const int medium : {ConferencingDouble::Voice, ConferencingDouble::Video})
                    anyWanted = anyWanted || wanted(caseName(toServer, medium));
            if (!anyWanted)
                continue;
            RelaySetup relay(self, crypt, payloadBytes);
            if (!relay.Ready()) {
                std::printf("%s: the relay's call did not come up\n", setupName.c_str());
                ++missed;
                continue;
            }
            // A few packets each way first, so that every path is bound.
            for (const bool toServer : {true, false})
                for (const int medium : {ConferencingDouble::Voice, ConferencingDouble::Video})
                    relay.Run(toServer, medium, 10000, 100, 0);
            for (const bool toServer : {true, false}) {
                for (const int medium : {ConferencingDouble::Voice, ConferencingDouble::Video}) {
                    const std::string name = caseName(toServer, medium);
                    if (!wanted(name))
                        continue;
                    std::vector<Round> relayRounds, copyRounds;
                    for (unsigned round = 0; round < options.rounds; ++round) {
                        const auto first = static_cast<std::uint32_t>(round * perRound);
                        relayRounds.push_back(relay.Run(toServer, medium, options.rate, perRound, first));
                        copyRounds.push_back(anchor.Run(toServer, payloadBytes, options.rate, perRound, first));
                    }
                    const Figures engine = Summarise(relayRounds);
                    const Figures copy = Summarise(copyRounds);
                    const double ratio = copy.cpuNsPerPacket > 0 ? engine.cpuNsPerPacket / copy.cpuNsPerPacket : 0;
                    const bool rateMet = engine.received >= engine.sent && engine.rate >= 50000 * 0.98;
                    const bool delayMet = engine.p99Us < 1000;
                    const bool cpuMet = ratio <= 1.2;
                    // Beside the copy loop in the same run: no loss where it lost
                    // none, and a p99 at most twice its own.
                    const bool lossLikeCopy = copy.received < copy.sent || engine.received >= engine.sent;
                    const bool p99LikeCopy = engine.p99Us <= 2 * copy.p99Us;
                    std::printf("%s\n", name.c_str());
                    PrintFigures("relay", engine);
                    PrintFigures("copy", copy);
                    std::printf("  cpu ratio %.2f  rate %s  p99 %s  cpu %s  loss beside copy %s  p99 ratio %.2f %s  "
                                "rounds' p99 median ratio %.2f\n",
                                ratio, rateMet ? "met" : "MISSED", delayMet ? "met" : "MISSED",
                                cpuMet ? "met" : "MISSED", lossLikeCopy ? "met" : "MISSED",
                                copy.p99Us > 0 ? engine.p99Us / copy.p99Us : 0, p99LikeCopy ? "met" : "MISSED",
                                copy.roundP99Us > 0 ? engine.roundP99Us / copy.roundP99Us : 0);
                    std::fflush(stdout);
                    missed += (rateMet && delayMet && cpuMet) ? 0 : 1;
                }
            }
        }
    }
    anchor.Stop();
    std::printf("bench_relay: %d case(s) missed a target\n", missed);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    // The pacing's ticks come on time rather than gathered by the timer slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    if (argc == 4 && std::strcmp(argv[1], "--relay-child") == 0)
        return RelayChild(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--copy-child") == 0)
        return CopyChild(argv[2], argv[3]);
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--seconds" && i + 1 < argc)
            options.seconds = std::strtod(argv[++i], nullptr);
        else if (option == "--rate" && i + 1 < argc)
            options.rate = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (option == "--rounds" && i + 1 < argc)
            options.rounds = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (option == "--only" && i + 1 < argc)
            options.only = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_relay [--seconds S] [--rate PPS] [--rounds N] [--only TEXT]\n");
            return 2;
        }
    }
    if (options.seconds <= 0)
        options.seconds = 3;
    if (options.rounds == 0)
        options.rounds = 1;
    return RunCases("/proc/self/exe", options);
}
