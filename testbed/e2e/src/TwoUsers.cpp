#include "testbed/e2e/TwoUsers.h"

#include <fcntl.h>
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <sdbus-c++/sdbus-c++.h>

#include "ctl/Time.h"
#include "testbed/client/ControlCommand.h"

namespace e2e {

namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t Entries(const std::filesystem::path& folder)
{
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

// Whether the process runs: a zombie has ended, though its parent has not
// reaped it yet.
bool Alive(pid_t pid)
{
    if (pid <= 0)
        return false;
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// The last lines of a file, at most `count`.
std::string LastLines(const std::filesystem::path& file, std::size_t count)
{
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(file));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    std::string last;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        last += lines[i] + "\n";
    return last.empty() ? "(nothing)\n" : last;
}

std::uint32_t Number(const std::string& text)
{
    return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

}  // namespace

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until)
            return condition();
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

bool WaitForStatus(testbed::ScriptedClient& client, std::int32_t line, std::int32_t status,
                   std::chrono::milliseconds limit)
{
    return Eventually(
        [&] {
            client.Drain(20ms);
            return client.ConferenceStatus(line) == status;
        },
        limit);
}

std::optional<std::vector<std::string>> AskReport(pid_t pid, const std::filesystem::path& output,
                                                  const std::string& last)
{
    auto lines = [&] {
        std::vector<std::string> all;
        std::istringstream text(ReadFile(output));
        for (std::string line; std::getline(text, line);)
            all.push_back(line);
        return all;
    };
    // The report's lines follow the last one of the report before.
    auto ends = [&](const std::vector<std::string>& all) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].rfind(last, 0) == 0)
                at.push_back(i);
        return at;
    };
    const std::size_t before = ends(lines()).size();
    if (pid <= 0 || ::kill(pid, SIGUSR1) != 0)
        return std::nullopt;
    std::vector<std::string> all;
    if (!Eventually(
            [&] {
                all = lines();
                return ends(all).size() > before;
            },
            Patience))
        return std::nullopt;
    const std::vector<std::size_t> at = ends(all);
    const std::size_t from = before == 0 ? 0 : at[before - 1] + 1;
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from),
                                    all.begin() + static_cast<std::ptrdiff_t>(at[before] + 1));
}

double LocalDateNow()
{
    ctl::SYSTEMTIME now;
    ctl::GetLocalTime(now);
    double date = 0;
    ctl::SystemTimeToVariantTime(now, date);
    return date;
}

std::optional<std::vector<RecordedPacket>> ReadRecord(const std::filesystem::path& file)
{
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    std::vector<RecordedPacket> packets;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream words(line);
        for (std::string field; std::getline(words, field, '\t');)
            fields.push_back(field);
        if (fields.size() != 11)
            return std::nullopt;
        RecordedPacket packet;
        packet.sent = fields[0] == "sent";
        packet.medium = fields[1] == "video" ? testbed::ConferencingDouble::Video : testbed::ConferencingDouble::Voice;
        packet.sequence = static_cast<std::uint16_t>(Number(fields[2]));
        packet.ssrc = Number(fields[3]);
        packet.timestamp = Number(fields[4]);
        packet.marker = Number(fields[5]) != 0;
        packet.payloadType = Number(fields[6]);
        packet.payloadLength = Number(fields[7]);
        packet.payloadCrc = static_cast<std::uint32_t>(std::strtoul(fields[8].c_str(), nullptr, 16));
        packet.timeUs = std::atoll(fields[9].c_str());
        packet.origin = static_cast<std::uint32_t>(std::strtoul(fields[10].c_str(), nullptr, 16));
        packets.push_back(packet);
    }
    return packets;
}

std::string CheckDirection(const std::vector<RecordedPacket>& sender, const std::vector<RecordedPacket>& receiver,
                           int medium, std::size_t atLeast)
{
    const std::string stream = medium == testbed::ConferencingDouble::Video ? "video" : "voice";
    std::vector<const RecordedPacket*> sent, received;
    std::set<std::uint32_t> origins;  // of the two doubles of this run
    for (const RecordedPacket& packet : sender) {
        if (packet.sent && packet.medium == medium)
            sent.push_back(&packet);
        if (packet.sent)
            origins.insert(packet.origin);
    }
    for (const RecordedPacket& packet : receiver)
        if (packet.sent)
            origins.insert(packet.origin);
    // The ports of a run are free for the next one once it ends: a packet a
    // double of another run sent late can reach this run's port. Such a
    // packet is whole and names its double; it is left out and told.
    std::size_t foreign = 0;
    for (const RecordedPacket& packet : receiver) {
        if (packet.sent || packet.medium != medium)
            continue;
        if (packet.origin != 0 && !origins.count(packet.origin))
            ++foreign;
        else
            received.push_back(&packet);
    }
    if (foreign > 0)
        std::cout << stream << ": " << foreign << " packets of a double of another run left out\n";
    std::ostringstream problem;
    if (received.size() < atLeast) {
        problem << stream << ": " << received.size() << " of " << sent.size() << " sent packets arrived";
        return problem.str();
    }
    // Each payload carries its packet number and send time: its checksum
    // names the packet it came from.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> index;
    for (std::size_t i = 0; i < sent.size(); ++i)
        index[{sent[i]->payloadCrc, sent[i]->payloadLength}] = i;
    // A payload that is none of the sender's may be one of the receiver's own
    // come back, or one changed on the way.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> own;
    for (const RecordedPacket& packet : receiver)
        if (packet.sent && packet.medium == medium)
            own[{packet.payloadCrc, packet.payloadLength}] = own.size();
    std::size_t first = 0;
    std::size_t unknown = 0, echoed = 0;
    for (std::size_t i = 0; i < received.size(); ++i) {
        const RecordedPacket& in = *received[i];
        const auto found = index.find({in.payloadCrc, in.payloadLength});
        if (found == index.end()) {
            if (unknown + echoed == 0)
                problem << stream << ": received packet " << i << " of " << received.size() << " (seq "
                        << in.sequence << ", " << in.payloadLength << " bytes, pt " << in.payloadType
                        << ", at " << in.timeUs << " us) matches no sent payload";
            ++(own.count({in.payloadCrc, in.payloadLength}) ? echoed : unknown);
            continue;
        }
        if (i == unknown + echoed && unknown + echoed > 0)
            problem << "; the next one is sent packet " << found->second << " of " << sent.size()
                    << ", sent at " << sent[found->second]->timeUs << " us";
        if (i == 0)
            first = found->second;
        if (unknown + echoed > 0)
            continue;
        const RecordedPacket& out = *sent[found->second];
        if (found->second != first + i)
            problem << stream << ": received packet " << i << " is sent packet " << found->second << ", not "
                    << first + i << " (lost or reordered); ";
        if (in.timestamp != out.timestamp || in.marker != out.marker || in.payloadType != out.payloadType)
            problem << stream << ": packet " << i << " changed timestamp, marker or payload type; ";
        if (in.sequence != ((received[0]->sequence + i) & 0xFFFF))
            problem << stream << ": sequence number " << in.sequence << " does not run on by one; ";
        if (in.ssrc != received[0]->ssrc)
            problem << stream << ": a second source " << in.ssrc << "; ";
        if (!problem.str().empty())
            return problem.str();
    }
    if (unknown + echoed > 0) {
        problem << "; " << unknown << " unknown payloads and " << echoed << " of the receiver's own";
        return problem.str();
    }
    return {};
}

ProcessCounts CountsOf(pid_t pid)
{
    const std::filesystem::path process = "/proc/" + std::to_string(pid);
    return {Entries(process / "task"), Entries(process / "fd")};
}

std::string ThreadNames(pid_t pid)
{
    std::map<std::string, int> names;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (std::filesystem::directory_iterator it(tasks, error), end; !error && it != end; it.increment(error)) {
        std::string name = ReadFile(it->path() / "comm");
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        ++names[name];
    }
    std::string text;
    for (const auto& [name, count] : names)
        text += name + " x" + std::to_string(count) + ", ";
    return text;
}

namespace {

// "0100007F:1F90" as /proc/net/tcp writes 127.0.0.1:8080.
std::string Endpoint(const std::string& text)
{
    const auto colon = text.find(':');
    if (colon != 8)
        return text;
    const std::uint32_t address = static_cast<std::uint32_t>(std::strtoul(text.substr(0, 8).c_str(), nullptr, 16));
    const unsigned port = static_cast<unsigned>(std::strtoul(text.substr(colon + 1).c_str(), nullptr, 16));
    std::ostringstream out;
    out << (address & 0xFF) << '.' << ((address >> 8) & 0xFF) << '.' << ((address >> 16) & 0xFF) << '.'
        << (address >> 24) << ':' << port;
    return out.str();
}

// The sockets of the process's network by inode: protocol, addresses, state.
std::map<std::string, std::string> SocketsOf(pid_t pid)
{
    std::map<std::string, std::string> sockets;
    for (const char* protocol : {"tcp", "udp"}) {
        std::istringstream lines(ReadFile("/proc/" + std::to_string(pid) + "/net/" + protocol));
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::vector<std::string> fields;
            for (std::string word; words >> word;)
                fields.push_back(word);
            if (fields.size() < 10)
                continue;
            sockets[fields[9]] = std::string(protocol) + " " + Endpoint(fields[1]) + " -> " + Endpoint(fields[2]) +
                                 " state " + fields[3];
        }
    }
    return sockets;
}

}  // namespace

std::map<int, std::string> DescriptorNames(pid_t pid)
{
    const std::map<std::string, std::string> sockets = SocketsOf(pid);
    std::map<int, std::string> names;
    std::error_code error;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (std::filesystem::directory_iterator it(fds, error), end; !error && it != end; it.increment(error)) {
        std::error_code unreadable;
        std::string target = std::filesystem::read_symlink(it->path(), unreadable).string();
        static const std::regex socket(R"(socket:\[(\d+)\])");
        std::smatch inode;
        if (std::regex_match(target, inode, socket)) {
            const auto found = sockets.find(inode[1].str());
            if (found != sockets.end())
                target += " " + found->second;
        }
        names[std::atoi(it->path().filename().c_str())] = target;
    }
    return names;
}

Child::Child(const std::vector<std::string>& command, const std::filesystem::path& output)
{
    std::vector<char*> arguments;
    for (const std::string& word : command)
        arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // A process the test left behind would outlive it, holding ports,
        // displays and files of the next case's.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::setpgid(0, 0);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
}

Child::~Child()
{
    if (Running())
        Stop(SIGTERM, StopGrace);
}

bool Child::Running()
{
    if (pid_ <= 0 || status_ != -1)
        return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int Child::Stop(int signal, std::chrono::milliseconds limit)
{
    if (!Running())
        return status_;
    ::kill(pid_, signal);
    if (Eventually([&] { return !Running(); }, limit))
        return status_;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    status_ = -1;
    pid_ = -1;
    return -1;
}

Capture::Capture(const std::filesystem::path& folder) : file_(folder / "lo.pcapng"), log_(folder / "tshark.out")
{
    // On the loopback of the site the case starts next.
    IsolateNetwork();
    if (::access("/usr/bin/tshark", X_OK) != 0)
        return;
    tshark_ = std::make_unique<Child>(
        // Headers only, and a large buffer: other programs' traffic on lo
        // must not crowd out the call's.
        std::vector<std::string>{"tshark", "-i", "lo", "-f", "udp", "-s", "128", "-B", "64", "-w", file_.string(), "-q"},
        log_);
}

bool Capture::WaitUntilCapturing()
{
    if (!tshark_)
        return false;
    running_ = Eventually([&] { return ReadFile(log_).find("Capturing on") != std::string::npos || !tshark_->Running(); },
                          Patience) &&
               tshark_->Running();
    return running_;
}

Capture::~Capture()
{
    if (tshark_)
        tshark_->Stop(SIGINT, StopGrace);
}

std::vector<WirePacket> Capture::Stop()
{
    std::vector<WirePacket> packets;
    if (!running_)
        return packets;
    // The capture hands packets to its file in blocks, and a block the
    // kernel has not yet passed on when the capture stops is lost with it:
    // the call's last packets could be missing from the file. A marker sent
    // after them is waited for in the file first; the packets before it on
    // lo are there once it is.
    static int markers = 0;
    const std::string marker = "zarno capture end " + std::to_string(::getpid()) + " " + std::to_string(++markers);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        sockaddr_in discard{};
        discard.sin_family = AF_INET;
        discard.sin_port = htons(9);
        discard.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const auto send = [&] {
            ::sendto(fd, marker.data(), marker.size(), 0, reinterpret_cast<const sockaddr*>(&discard), sizeof discard);
        };
        // Sent again while it is waited for: a marker is as likely to be
        // dropped under load as any other packet.
        if (!Eventually(
                [&] {
                    send();
                    return ReadFile(file_).find(marker) != std::string::npos;
                },
                Patience))
            std::cerr << "the capture's end marker never reached its file\n";
        ::close(fd);
    }
    tshark_->Stop(SIGINT, StopGrace);
    // "N packets captured (M dropped)" or "... dropped from lo": the kernel
    // lost some under load, and what is missing says nothing of the call.
    static const std::regex droppedCount(R"((\d+) (packets )?dropped)");
    const std::string log = ReadFile(log_);
    for (std::sregex_iterator it(log.begin(), log.end(), droppedCount), end; it != end; ++it)
        dropped_ = dropped_ || std::stol((*it)[1]) > 0;
    const std::string command = "tshark -r '" + file_.string() +
                                "' -o rtp.heuristic_rtp:TRUE -Y rtp -T fields -e rtp.ssrc -e rtp.seq -e rtp.p_type"
                                " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return packets;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream words(line);
        std::string ssrc, seq, type;
        if (words >> ssrc >> seq >> type)
            packets.push_back({Number(ssrc), Number(seq), Number(type)});
    }
    ::pclose(pipe);
    return packets;
}

// The engines of cases that
// run side by side take their RTP ports from one range: a conferencing double
// of one case still sending to a port its engine has just left is heard by
// another case's engine that takes the port, and that engine's call follows
// the stranger's stream and drops its own double's packets. Alone on its
// loopback, a site hears only itself.
std::string IsolateNetwork()
{
    static const std::string outcome = []() -> std::string {
        if (::unshare(CLONE_NEWNET) != 0)
            return std::string("no network of its own: ") + std::strerror(errno);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return std::string("no loopback: ") + std::strerror(errno);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
        if (up) {
            request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
            up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
        }
        const int error = errno;
        ::close(fd);
        return up ? std::string() : std::string("no loopback: ") + std::strerror(error);
    }();
    return outcome;
}

Site::Site(const std::filesystem::path& folder, const std::vector<std::string>& flags) : folder_(folder)
{
    if (const std::string shared = IsolateNetwork(); !shared.empty())
        std::cout << "the site shares the machine's network (" << shared << ")" << std::endl;
    const auto started = std::chrono::steady_clock::now();
    const std::filesystem::path ready = folder / "ready";
    // testbed/run gives up by itself once one of its steps has taken the
    // patience, saying what it was waiting for. Its start as a whole (four
    // doubles, and for each user a display, a conferencing application, the
    // engine's registration and a bus) is given three times that here.
    const auto patience = std::chrono::duration_cast<std::chrono::seconds>(Patience);
    std::vector<std::string> command{ZARNO_TESTBED_RUN,          "--build", ZARNO_BUILD_DIR,
                                     "--work",                   (folder / "work").string(),
                                     "--ready",                  ready.string(),
                                     "--patience",               std::to_string(patience.count()),
                                     "--two-users"};
    command.insert(command.end(), flags.begin(), flags.end());
    run_ = std::make_unique<Child>(command, folder / "run.out");
    if (!Eventually([&] { return std::filesystem::exists(ready) || !run_->Running(); }, 3 * Patience) ||
        !std::filesystem::exists(ready)) {
        failure_ = "testbed/run did not start";
        if (run_->Running()) {
            // What the start was waiting for when it was given up here, and
            // the last lines of what tells of it.
            std::istringstream waiting(ReadFile(folder / "work" / "waiting"));
            std::string what;
            std::getline(waiting, what);
            failure_ += " in " + std::to_string(3 * patience.count()) + " s: it was waiting for " +
                        (what.empty() ? std::string("its first double") : what);
            for (std::string file; std::getline(waiting, file);)
                failure_ += "\nthe last lines of " + file + ":\n" + LastLines(file, 20);
        }
        failure_ += "\ntestbed/run said:\n" + ReadFile(folder / "run.out");
        return;
    }
    std::map<std::string, std::string> values;
    std::istringstream lines(ReadFile(ready));
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    for (int n = 1; n <= 2; ++n) {
        const std::string prefix = "USER" + std::to_string(n) + "_";
        User& user = users_[n - 1];
        user.name = values[prefix + "NAME"];
        user.password = values[prefix + "PASSWORD"];
        user.id = values[prefix + "ID"];
        user.bus = values[prefix + "BUS"];
        user.display = values[prefix + "DISPLAY"];
        user.conferencing = static_cast<pid_t>(std::atoi(values[prefix + "CONFERENCING_PID"].c_str()));
        user.conferencingOut = values[prefix + "CONFERENCING_OUT"];
        user.record = values[prefix + "RECORD"];
        // The engine logs its connections as they open and close and its
        // objects as they come and go, so that what an engine keeps after a
        // call can be traced in its log.
        std::ofstream settings(values[prefix + "HOME"] + "/Zarno.INI", std::ios::app);
        settings << "eGroupConnectionEvents=1\neGroupDynamicCreationAndDeletion=1\n";
    }
    media_ = static_cast<pid_t>(std::atoi(values["MEDIA_PID"].c_str()));
    queueControl_ = static_cast<std::uint16_t>(std::atoi(values["QUEUE_CONTROL_PORT"].c_str()));
    mediaControl_ = static_cast<std::uint16_t>(std::atoi(values["MEDIA_CONTROL_PORT"].c_str()));
    mediaOut_ = values["MEDIA_OUT"];
    ok_ = !users_[1].bus.empty();
    std::cout << "site started in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()
              << " ms" << std::endl;
    if (!ok_)
        failure_ = "testbed/run named no second user";
}

Site::~Site()
{
    const auto start = std::chrono::steady_clock::now();
    for (User& user : users_)
        user.client.reset();
    if (run_)
        run_->Stop(SIGTERM, StopGrace);
    std::cout << "site stopped in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
              << " ms" << std::endl;
    // Without their buses the engines leave; one that stays is ended here.
    for (User& user : users_) {
        if (user.engine > 0 && !Eventually([&] { return !Alive(user.engine); }, StopGrace)) {
            std::cerr << "the engine of " << user.name << " stayed after its bus went\n";
            ::kill(user.engine, SIGKILL);
        }
    }
}

bool Site::SignInBoth()
{
    // The second user signs in on a thread of its own: each client is used by
    // one thread only. The bus library keeps every variant's value in a
    // message of one process-wide connection that it makes, unguarded, at the
    // first variant; one made here, before the thread starts, keeps that
    // first making out of a race between the two clients.
    [[maybe_unused]] const sdbus::Variant made{false};
    std::string second;
    std::thread other([&] { second = SignIn(users_[1]); });
    const std::string first = SignIn(users_[0]);
    other.join();
    failure_ = first.empty() ? second : first;
    return failure_.empty();
}

std::string Site::SignIn(User& user)
{
    const std::string who = user.name;
    try {
        user.client = std::make_unique<testbed::ScriptedClient>(
            user.bus, [who](const testbed::ScriptedClient::Event& event) {
                std::cout << "[" << who << "] " << event.Text() << std::endl;
            });
        user.engine = static_cast<pid_t>(user.client->EngineProcess());
        user.client->SignIn(user.name, user.password, "Zarno");
    } catch (const sdbus::Error& error) {
        return who + ": bus error: " + error.getName() + ": " + error.getMessage();
    }
    const auto result = user.client->WaitFor("OnLogIn");
    if (!result || !result->Succeeded())
        return who + " did not sign in: " + (result ? result->Text() : std::string("no OnLogIn"));
    return {};
}

std::string Site::StopConferencing(int n, int signal)
{
    User& user = users_[n - 1];
    if (user.conferencing > 0 && Alive(user.conferencing)) {
        ::kill(user.conferencing, signal);
        Eventually([&] { return !Alive(user.conferencing); }, Patience);
    }
    return ConferencingOutput(n);
}

std::string Site::QueueCommand(const std::string& command)
{
    if (queueControl_ == 0)
        return "error no QUEUE_CONTROL_PORT in the ready file";
    return testbed::SendControlCommand(queueControl_, command);
}

std::string Site::MediaCommand(const std::string& command)
{
    if (mediaControl_ == 0)
        return "error no MEDIA_CONTROL_PORT in the ready file";
    return testbed::SendControlCommand(mediaControl_, command);
}

std::string Site::ConferencingOutput(int n) const
{
    return ReadFile(users_[n - 1].conferencingOut);
}

std::vector<std::string> Site::AsUser(int n, const std::vector<std::string>& command) const
{
    // The folders testbed/run made for the user, which its bus (and so its
    // engine) uses too.
    const std::filesystem::path dir = folder_ / "work" / ("user" + std::to_string(n));
    const User& user = users_[n - 1];
    std::vector<std::string> line{"env",
                                  "DISPLAY=" + user.display,
                                  "DBUS_SESSION_BUS_ADDRESS=" + user.bus,
                                  "XDG_DATA_HOME=" + (dir / "data").string(),
                                  "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                  "XDG_STATE_HOME=" + (dir / "state").string(),
                                  "XDG_CACHE_HOME=" + (dir / "cache").string(),
                                  "ZARNO_HOME=" + (dir / "config" / "zarno").string(),
                                  // The client's own conferencing endpoint stays
                                  // out of the way of the user's conferencing
                                  // application, which testbed/run started.
                                  "ZARNO_CONFERENCING_ADDRESS=127.0.0.1:0"};
    line.insert(line.end(), command.begin(), command.end());
    return line;
}

bool Site::StartSending(int n)
{
    const pid_t pid = users_[n - 1].conferencing;
    return pid > 0 && ::kill(pid, SIGUSR2) == 0;
}

std::optional<std::array<std::size_t, 2>> Site::AskReceived(int n)
{
    const User& user = users_[n - 1];
    const auto report = AskReport(user.conferencing, user.conferencingOut, "summary video ");
    if (!report)
        return std::nullopt;
    // "summary voice sent=N received=M", then the same for video.
    static const std::regex summary(R"(summary (voice|video) sent=\d+ received=(\d+))");
    std::array<std::size_t, 2> received{};
    std::smatch match;
    for (const std::string& line : *report)
        if (std::regex_match(line, match, summary))
            received[match[1] == "video" ? 1 : 0] = std::stoul(match[2]);
    return received;
}

std::optional<Site::MediaCounts> Site::AskMediaCounts()
{
    const auto report = AskReport(media_, mediaOut_, "counted end");
    if (!report)
        return std::nullopt;
    static const std::regex counted(R"(counted (\S+) ([1-5]) received=(\d+) sent=(\d+) frames=(\d+) hello=([01]))");
    MediaCounts counts;
    std::smatch match;
    for (const std::string& line : *report) {
        if (!std::regex_match(line, match, counted))
            continue;
        StreamCount& count = counts[match[1]][std::stoul(match[2])];
        count.received = std::stoull(match[3]);
        count.sent = std::stoull(match[4]);
        count.frames = std::stoull(match[5]);
        count.hello = match[6] == "1";
    }
    return counts;
}

}  // namespace e2e
