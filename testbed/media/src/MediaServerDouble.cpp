/*
 * Plays the server side of a media conversation for tests: a control host whose sessions answer
 * requests, and ten stream hosts whose ports are written into the scenario. Sessions call back to
 * record what came in, to register a grant and to pass frames on, which then reach other sessions,
 * a sharer, its viewers or a bridged TCP connection. Tests read copies of the records, wait on
 * them, and act through methods or text commands. The control host's recursive lock guards the
 * shared state except the traffic counters, which have their own. Start must run before the stream
 * methods can reach anything.
 */
#include "testbed/media/MediaServerDouble.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "MediaServerSession.h"
#include "MediaStreamSession.h"
#include "StreamBridge.h"
#include "ctl/GlobalUniqueId.h"
#include "ctl/NetworkException.h"
#include "corvex/servers/jx/Message.h"
#include "testbed/common/Records.h"

namespace testbed {

namespace {

// The stream number behind each of the scenario's ports, and whether the port
// is one reached through the tunnel.
constexpr int kStreamOfPort[] = {1, 2, 1, 2, 3, 4, 3, 4, 5, 5};
// Both tables are indexed like the scenario's ports: index 3 is stream 2 through the tunnel, index
// 8 is stream 5 directly, index 9 is stream 5 through the tunnel. Start walks all three arrays
// with one index, so their length and order have to change together.
constexpr bool kTunnelPort[] = {false, false, true, true, false, false, true, true, false, true};

}  // namespace

// The factory runs once per control session and copies the scenario at that moment, so a later
// SetScenario shows in the copies handed to sessions made after it.
MediaServerDouble::MediaServerDouble(MediaServerScenario scenario)
    : scenario_(std::move(scenario)),
      host_([this] { return std::make_unique<MediaServerSession>(*this, host_, Scenario()); })
{
    host_.SetFaults(&faults_);
    // The lambda walks streamHosts_ when the fault fires, not now, so the hosts that Start adds
    // later are dropped and counted too.
    faults_.OnDrop([this] {
        std::size_t count = host_.DropAll();
        for (auto& stream : streamHosts_)
            count += stream->DropAll();
        return count;
    });
    // All hosts share faults_, so the end of a stall has to release what each of them held back,
    // control host first.
    faults_.OnStallEnd([this] {
        host_.ReleaseHeld();
        for (auto& stream : streamHosts_)
            stream->ReleaseHeld();
    });
}

MediaServerDouble::~MediaServerDouble()
{
    // The fault callbacks walk host_ and streamHosts_, so the faults are stopped before either is
    // taken down.
    faults_.Stop();
    // The bridge's thread delivers under the control host's lock: it ends
    // first, with the lock free. The sessions look at it under that lock, so
    // it is taken from them under the lock.
    std::unique_ptr<StreamBridge> bridge;
    {
        std::lock_guard<std::recursive_mutex> guard(host_.Lock());
        bridge = std::move(bridge_);
    }
    bridge.reset();
    {
        std::lock_guard<std::recursive_mutex> guard(host_.Lock());
        // The map holds plain pointers to sessions that the stream hosts own. Emptying it before
        // those hosts stop means a late Deliver finds no stream and holds the payload, instead of
        // calling a session that is going away.
        dataStreams_.clear();
    }
    // The streams record into the double's lists under the control host's lock.
    for (auto& stream : streamHosts_)
        stream->Stop();
    host_.Stop();
    // Negative means that no refusing socket was made.
    if (refusingSocket_ >= 0)
        ::close(refusingSocket_);
}

namespace {

// A loopback socket bound to a free port and never listening; -1 when none
// could be made.
int BindRefusingSocket(std::uint16_t& port)
{
    // Binding without a listen call keeps the port taken while connects to it are refused.
    // SOCK_CLOEXEC keeps the socket out of programs the process may launch, which would otherwise
    // hold the port after the double is gone.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The zeroed sin_port asks the kernel to pick a free port, and getsockname below tells which
    // one it picked.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

// Brings up the control host, then the bridge, then the stream hosts, and only at the end writes
// the real stream ports into scenario_. A client should therefore connect after Start has
// returned, or it may be told the configured ports. Throws NetworkException when the bridge's port
// or the refusing socket cannot be had.
void MediaServerDouble::Start(std::uint16_t tunnelChannel)
{
    host_.Start(tunnelChannel);
    // A copy, so the lock is free while the bridge and the listeners are set up.
    const MediaServerScenario scenario = Scenario();
    if (scenario.bridge != MediaServerScenario::Bridge::None) {
        bridge_ = std::make_unique<StreamBridge>(
            scenario.holdLimit,
            [this](StreamBridge::Bytes bytes) {
                // bridged_ is set by Granted on another thread, so it is read under the lock.
                // Until a session is granted it is empty, and Deliver then holds the bytes under
                // the empty id.
                std::lock_guard<std::recursive_mutex> guard(host_.Lock());
                Deliver(bridged_, bytes);
            },
            [this] { OnBridgeEnded(); }, [this](const std::string& line) { Report(line); });
        if (scenario.bridge == MediaServerScenario::Bridge::Listen) {
            bridgePort_ = bridge_->Listen();
            if (bridgePort_ == 0)
                throw ctl::NetworkException::Make(ctl::NetworkException::CannotListen, errno);
        }
    }
    // With streams off, the ports configured in the scenario stay as they are and refusedStreams
    // has no effect, since both are dealt with below.
    if (!scenario.streams)
        return;
    // A listener makes its sessions only once every listener is made.
    for (std::size_t i = 0; i < std::size(kStreamOfPort); ++i)
        streamHosts_.push_back(std::make_unique<SessionHost>([this, i] {
            return std::make_unique<MediaStreamSession>(*this, *streamHosts_[i], kStreamOfPort[i]);
        }));
    // A second loop, because push_back may move the vector's elements while the factory of a host
    // already running indexes them from its own thread.
    for (std::size_t i = 0; i < streamHosts_.size(); ++i) {
        streamHosts_[i]->SetFaults(&faults_);
        // The waits run on the control host's lock.
        streamHosts_[i]->OnReleased([this] { host_.NoteChange(); });
        // Only the five tunnel ports are given the caller's tunnel channel; the direct ones get 0.
        streamHosts_[i]->Start(kTunnelPort[i] ? tunnelChannel : 0);
    }
    std::uint16_t refused = 0;
    // One bound port serves every refused stream, so a single socket is made, and only when the
    // list names something.
    if (!Scenario().refusedStreams.empty()) {
        refusingSocket_ = BindRefusingSocket(refused);
        if (refusingSocket_ < 0)
            throw ctl::NetworkException::Make(ctl::NetworkException::CannotBind, errno);
    }
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    const auto& refusedStreams = scenario_.refusedStreams;
    for (std::size_t i = 0; i < streamHosts_.size(); ++i) {
        // Only a stream's direct port is refused. With refusedStreams holding 3, index 4 gets the
        // refusing port, while index 6, the tunnel port of the same stream, keeps its listener's
        // port.
        const bool refuse = !kTunnelPort[i] && std::find(refusedStreams.begin(), refusedStreams.end(),
                                                         kStreamOfPort[i]) != refusedStreams.end();
        scenario_.ports[i] = refuse ? refused : streamHosts_[i]->Port();
    }
}

MediaServerScenario MediaServerDouble::Scenario()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    return scenario_;
}

// Replaces the scenario but carries over the ports in use, so the ports in the argument are
// ignored while stream hosts exist and the new scenario has streams on. Start alone turns
// refusedStreams into ports and makes the bridge, so changing those settings here does not redo
// that work.
void MediaServerDouble::SetScenario(MediaServerScenario scenario)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    const auto ports = scenario_.ports;
    scenario_ = std::move(scenario);
    // The streams' listeners stay where they are.
    if (!streamHosts_.empty() && scenario_.streams)
        scenario_.ports = ports;
}

std::vector<MediaServerDouble::Received> MediaServerDouble::Messages()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    return messages_;
}

// Counts only the messages still in the list. Once the record limit trims it, the number can stay
// level or fall while messages keep coming, so a test that counts far needs a limit above its
// count.
std::size_t MediaServerDouble::Count(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    std::size_t count = 0;
    for (const Received& message : messages_)
        count += message.name == name ? 1 : 0;
    return count;
}

std::size_t MediaServerDouble::Connections()
{
    return host_.Connections();
}

std::size_t MediaServerDouble::Closes()
{
    return host_.Closes();
}

// Adds up control and stream sessions. No lock spans the whole sum, so it may mix moments while
// connections come and go.
std::size_t MediaServerDouble::SessionsHeld()
{
    std::size_t held = host_.Sessions();
    for (auto& stream : streamHosts_)
        held += stream->Sessions();
    return held;
}

std::size_t MediaServerDouble::SessionsOf(const std::string& conference)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    std::size_t count = 0;
    for (const auto& [session, joined] : joined_)
        count += joined == conference ? 1 : 0;
    return count;
}

// The condition is handed the double itself and can call its locking getters, because the control
// host's lock is recursive.
bool MediaServerDouble::WaitUntil(const std::function<bool(MediaServerDouble&)>& condition,
                                  std::chrono::milliseconds limit)
{
    return host_.WaitUntil([&] { return condition(*this); }, limit);
}

// Nothing is trimmed here: each list is cut when its next entry is recorded, and ended grants when
// a session next leaves. A limit of 0 keeps ForgetEnded from dropping grants at all.
void MediaServerDouble::SetRecordLimit(std::size_t limit)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    recordLimit_ = limit;
}

void MediaServerDouble::Record(Received message)
{
    host_.Update([&] {
        messages_.push_back(std::move(message));
        KeepLast(messages_, recordLimit_);
    });
}

// The list keeps a plain pointer, so a session that joined must call Left before it is destroyed.
void MediaServerDouble::Joined(MediaServerSession* session, const std::string& conference)
{
    host_.Update([&] { joined_.emplace_back(session, conference); });
}

// Takes the session off the joined list but only marks its grant as ended, so Sessions and
// CountLines still report it afterwards. The check for an empty id keeps a session without one
// from marking anything.
void MediaServerDouble::Left(MediaServerSession* session)
{
    host_.Update([&] {
        std::erase_if(joined_, [&](const auto& joined) { return joined.first == session; });
        const std::string& id = session->SessionId();
        for (Grant& grant : grants_)
            if (!id.empty() && grant.sessionId == id)
                grant.ended = true;
        ForgetEnded();
    });
}

// Trims in batches, so that not every leaving session costs a pass of erasing. With a limit of 10
// nothing happens up to 19 ended sessions; at 20 the ten oldest go and ten stay. Grants still in
// use are never removed, however old. The caller holds the control host's lock, as Left does.
void MediaServerDouble::ForgetEnded()
{
    if (recordLimit_ == 0)
        return;
    std::size_t ended = 0;
    for (const Grant& grant : grants_)
        ended += grant.ended ? 1 : 0;
    if (ended < 2 * recordLimit_)
        return;
    // The oldest ended sessions go, with what was counted for them.
    std::vector<std::string> forgotten;
    std::erase_if(grants_, [&](const Grant& grant) {
        if (!grant.ended || ended <= recordLimit_)
            return false;
        --ended;
        forgotten.push_back(grant.sessionId);
        return true;
    });
    // The counter lock is taken here inside the control host's lock. Code holding countLock_ must
    // therefore never ask for the host's lock, or two threads could wait for each other;
    // RecordFrame leaves its counting block first for this reason.
    std::lock_guard<std::mutex> guard(countLock_);
    for (const std::string& id : forgotten) {
        for (int stream = 1; stream <= 5; ++stream)
            counted_.erase({id, stream});
        held_.erase(id);
    }
}

// Finds the conference of the given session, then runs the action on its other joined sessions.
// The action runs while joined_ is being walked, and the recursive lock would let it back in, so
// it must not lead to Joined or Left on the same thread.
void MediaServerDouble::ForOthers(MediaServerSession* session, const std::function<void(MediaServerSession&)>& action)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    std::string conference;
    for (const auto& [joined, id] : joined_)
        if (joined == session)
            conference = id;
    for (const auto& [other, id] : joined_)
        if (other != session && id == conference)
            action(*other);
}

// Runs one text command. Fault commands are tried first; the stream commands act at once and
// return; the rest choose an action that is then run on each joined control session. The number
// after "ok" is how many streams or sessions were reached, so "ok 0" means the command was
// understood but found nobody.
std::string MediaServerDouble::Command(const std::string& line)
{
    if (auto reply = faults_.Command(line))
        return *reply;
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::function<void(MediaServerSession&)> action;
    if (command == "invite") {
        action = [](MediaServerSession& session) {
            session.SendReply(std::make_unique<protocol::Message>(1, protocol::MakeVersion(1, 0, 40, 0),
                                                                  "GlimraInviteRQ"));
        };
    } else if (command == "displayconnected") {
        std::string connected;
        words >> connected;
        // The text is captured by value, since the local string is out of scope by the time the
        // action runs.
        action = [connected](MediaServerSession& session) {
            auto event =
                std::make_unique<protocol::Message>(1, protocol::MakeVersion(1, 0, 40, 0), "DisplayConnectedRS");
            event->SetValue("CON", connected.c_str());
            session.SendReply(std::move(event));
        };
    } else if (command == "params") {
        // The name takes the rest of the line and may contain spaces: "params 1 512 Big Room"
        // gives "1", "512" and "Big Room". The std::ws skips the blank that getline would
        // otherwise put in front of the name.
        std::string control, bandwidth, name;
        words >> control >> bandwidth;
        std::getline(words >> std::ws, name);
        action = [control, bandwidth, name](MediaServerSession& session) {
            auto event =
                std::make_unique<protocol::Message>(1, protocol::MakeVersion(1, 0, 40, 0), "GlimraChangeParamsRS");
            event->SetValue("CTRL", control.c_str());
            event->SetValue("BNDW", bandwidth.c_str());
            event->SetValue("SCN", name.c_str());
            session.SendReply(std::move(event));
        };
    } else if (command == "close") {
        action = [](MediaServerSession& session) { session.CloseConnection(); };
    } else if (command == "frame" || command == "raw" || command == "closestream") {
        int stream = 0;
        std::string hex;
        words >> stream >> hex;
        std::vector<std::uint8_t> bytes;
        // Two hex digits make a byte, so "0aff" gives 10 and 255. An odd last digit is dropped,
        // and a pair such as "zz" makes std::stoul throw out of this method.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        const std::size_t reached = command == "frame" ? Inject(stream, bytes)
                                    : command == "raw" ? InjectRaw(stream, bytes)
                                                       : CloseStreams(stream);
        return "ok " + std::to_string(reached);
    } else {
        return "error unknown command";
    }
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    for (const auto& [session, conference] : joined_)
        action(*session);
    return "ok " + std::to_string(joined_.size());
}

}  // namespace testbed

namespace testbed {

// Gives each caller an id of its own while keeping the scenario's id recognisable. With the
// default id ending in 000A, a counter of 0 returns it unchanged, 1 gives 000B and 6 gives 0010. A
// scenario id of any other length than TextLength is returned as it is every time.
std::string MediaServerDouble::NextSessionId()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    // The scenario's id, then ids whose last four digits count on from its
    // own.
    std::string id = scenario_.sessionId;
    const std::uint32_t number = sessionIds_++;
    if (number > 0 && id.size() == ctl::GlobalUniqueId::TextLength) {
        const auto base = static_cast<std::uint32_t>(std::strtoul(id.substr(id.size() - 4).c_str(), nullptr, 16));
        // Room for four digits and the terminator. The mask below keeps the sum within them, so a
        // base of FFFF with number 1 wraps to 0000.
        char tail[5];
        std::snprintf(tail, sizeof tail, "%04X", static_cast<unsigned>((base + number) & 0xFFFF));
        id.replace(id.size() - 4, 4, tail);
    }
    return id;
}

void MediaServerDouble::Granted(const std::string& sessionId, const std::string& conference, bool crypt,
                                std::vector<ctl::MemoryBuffer> keys)
{
    host_.Update([&] {
        // The keys are in stream order: FindGrant takes the key of stream n from index n - 1.
        grants_.push_back({sessionId, conference, crypt, std::move(keys)});
        // The first session granted is the bridged one; what its host sent
        // before is held for it.
        if (bridge_ && bridged_.empty()) {
            bridged_ = sessionId;
            auto early = held_.find(std::string());
            if (early != held_.end()) {
                // The whole entry moves, its overflow mark included, so a session whose early
                // bytes were dropped gets no later ones either.
                held_[sessionId] = std::move(early->second);
                held_.erase(std::string());
            }
        }
    });
}

// Looks up a grant by the 16 raw bytes of a session id, which the pointer must provide. Grants
// keep their ids as text, so each is turned into bytes to compare. On a match the id comes back as
// text but the conference as bytes; without one the outputs are untouched. Ended grants still
// match until ForgetEnded drops them.
bool MediaServerDouble::FindGrant(const std::uint8_t* sessionId, int stream, std::string& id,
                                  std::vector<std::uint8_t>& conference, bool& crypt, ctl::MemoryBuffer& key)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    for (const Grant& grant : grants_) {
        ctl::GlobalUniqueId granted;
        granted.FromString(grant.sessionId.c_str());
        ctl::MemoryBuffer bytes;
        bytes << granted;
        if (std::memcmp(bytes.data, sessionId, 16) != 0)
            continue;
        ctl::GlobalUniqueId cid;
        cid.FromString(grant.conference.c_str());
        ctl::MemoryBuffer cidBytes;
        cidBytes << cid;
        id = grant.sessionId;
        conference.assign(cidBytes.data, cidBytes.data + cidBytes.size);
        crypt = grant.crypt;
        // A stream number outside the granted keys leaves the caller's key as it was, and the
        // result is still true.
        if (stream >= 1 && stream <= static_cast<int>(grant.keys.size()))
            key = grant.keys[static_cast<std::size_t>(stream - 1)];
        return true;
    }
    return false;
}

void MediaServerDouble::RecordHello(Hello hello)
{
    host_.Update([&] {
        hellos_.push_back(std::move(hello));
        KeepLast(hellos_, recordLimit_);
    });
}

// The observer sees each frame before it is recorded, and returning false keeps that frame out of
// the list.
void MediaServerDouble::ObserveFrames(std::function<bool(const Frame&)> observer)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    observer_ = std::move(observer);
}

// Counts first, so the totals include frames that the observer turns away or that the record limit
// later trims.
void MediaServerDouble::RecordFrame(Frame frame)
{
    {
        std::lock_guard<std::mutex> guard(countLock_);
        Counted& counted = counted_[{frame.sessionId, frame.stream}];
        counted.received += frame.wireLength;
        ++counted.receivedFrames;
    }
    // The observer is copied under the lock and called after it is released, so a slow one does
    // not hold up other threads here, and ObserveFrames may replace it meanwhile.
    std::function<bool(const Frame&)> observer;
    {
        std::lock_guard<std::recursive_mutex> guard(host_.Lock());
        observer = observer_;
    }
    if (observer && !observer(frame))
        return;
    host_.Update([&] {
        frames_.push_back(std::move(frame));
        KeepLast(frames_, recordLimit_);
    });
}

std::vector<MediaServerDouble::Hello> MediaServerDouble::Hellos()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    return hellos_;
}

std::vector<MediaServerDouble::Frame> MediaServerDouble::Frames(int stream)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    std::vector<Frame> frames;
    for (const Frame& frame : frames_)
        if (frame.stream == stream)
            frames.push_back(frame);
    return frames;
}

// Looks up without inserting, so asking about a stream that had no traffic returns a fresh Counted
// and leaves the map alone.
MediaServerDouble::Counted MediaServerDouble::CountedOn(const std::string& sessionId, int stream)
{
    std::lock_guard<std::mutex> guard(countLock_);
    const auto found = counted_.find({sessionId, stream});
    return found == counted_.end() ? Counted{} : found->second;
}

std::vector<std::string> MediaServerDouble::Sessions()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    std::vector<std::string> sessions;
    for (const Grant& grant : grants_)
        sessions.push_back(grant.sessionId);
    return sessions;
}

// Writes five lines for each grant still kept, with or without traffic, such as "counted ID 2
// received=1200 sent=0 frames=3 hello=1". The hello mark needs a valid hello still in the list, so
// a low record limit can turn it back to 0. Each getter locks on its own, so lines may differ
// slightly in age.
std::vector<std::string> MediaServerDouble::CountLines()
{
    std::vector<std::string> lines;
    const std::vector<Hello> hellos = Hellos();
    for (const std::string& session : Sessions()) {
        for (int stream = 1; stream <= 5; ++stream) {
            const Counted counted = CountedOn(session, stream);
            const bool hello = std::any_of(hellos.begin(), hellos.end(), [&](const Hello& h) {
                return h.valid && h.stream == stream && h.sessionId == session;
            });
            lines.push_back("counted " + session + " " + std::to_string(stream) +
                            " received=" + std::to_string(counted.received) + " sent=" + std::to_string(counted.sent) +
                            " frames=" + std::to_string(counted.receivedFrames) + " hello=" + (hello ? "1" : "0"));
        }
    }
    return lines;
}

void MediaServerDouble::RecordSent(const std::string& sessionId, int stream, std::uint32_t bytes)
{
    std::lock_guard<std::mutex> guard(countLock_);
    counted_[{sessionId, stream}].sent += bytes;
}

// Visits both hosts of a stream, the direct and the tunnel one: for stream 1 those are indexes 0
// and 2. Sessions that are not open are skipped, and the action's result says whether a session
// counts as reached.
template <class Action>
std::size_t MediaServerDouble::ForStreams(int stream, Action action)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < streamHosts_.size(); ++i) {
        if (kStreamOfPort[i] != stream)
            continue;
        streamHosts_[i]->ForEach<MediaStreamSession>([&](MediaStreamSession& session) {
            if (session.IsOpen() && action(session))
                ++count;
        });
    }
    return count;
}

// Goes by connections, so it includes those that have no session id yet, which Inject passes over.
std::size_t MediaServerDouble::StreamsOpen(int stream)
{
    std::size_t open = 0;
    for (std::size_t i = 0; i < streamHosts_.size(); ++i)
        if (kStreamOfPort[i] == stream)
            open += streamHosts_[i]->Connections() - streamHosts_[i]->Closes();
    return open;
}

std::size_t MediaServerDouble::Inject(int stream, const std::vector<std::uint8_t>& payload)
{
    return ForStreams(stream, [&](MediaStreamSession& session) {
        // Without an id the connection is not tied to a session yet, so it gets nothing and is not
        // counted.
        if (session.SessionId().empty())
            return false;
        session.SendFrame(payload);
        return true;
    });
}

std::size_t MediaServerDouble::InjectRaw(int stream, const std::vector<std::uint8_t>& bytes)
{
    return ForStreams(stream, [&](MediaStreamSession& session) {
        if (session.SessionId().empty())
            return false;
        session.SendRaw(bytes);
        return true;
    });
}

// Unlike the inject methods, this also closes streams that have no session id yet.
std::size_t MediaServerDouble::CloseStreams(int stream)
{
    return ForStreams(stream, [&](MediaStreamSession& session) {
        session.CloseConnection();
        return true;
    });
}

std::size_t MediaServerDouble::CloseControls()
{
    std::size_t count = 0;
    host_.ForEach<MediaServerSession>([&](MediaServerSession& session) {
        session.CloseConnection();
        ++count;
    });
    return count;
}

// Passes a received frame on. Stream 5 follows the sharing rules whatever the relay switch says;
// the other streams go out only with relay on.
void MediaServerDouble::Relay(const Frame& frame)
{
    if (frame.stream == 5) {
        std::lock_guard<std::recursive_mutex> guard(host_.Lock());
        // The bridge gets the payload in addition to the sharing below, and even when the
        // conference has no sharer.
        if (bridge_ && frame.sessionId == bridged_)
            bridge_->Write(frame.payload.data(), frame.payload.size());
        const std::string conference = ConferenceOf(frame.sessionId);
        const auto sharer = sharers_.find(conference);
        if (sharer == sharers_.end())
            return;
        // The sharer's payload goes to each viewer of its own conference, a viewer's payload only
        // to the sharer. Frames from a session that is neither go no further.
        if (sharer->second == frame.sessionId) {
            for (const std::string& viewer : viewers_)
                if (viewer != frame.sessionId && ConferenceOf(viewer) == conference)
                    Deliver(viewer, frame.payload);
        } else if (viewers_.count(frame.sessionId) != 0) {
            Deliver(sharer->second, frame.payload);
        }
        return;
    }
    // Stream 2 comes out on stream 1 and stream 4 on stream 3; 0 stands for nowhere.
    const int target = frame.stream == 2 ? 1 : frame.stream == 4 ? 3 : 0;
    // The receivers are collected under the lock and sent to after it is released, so the lock is
    // not held by this method during the walk over the stream hosts.
    std::vector<std::string> others;
    {
        std::lock_guard<std::recursive_mutex> guard(host_.Lock());
        if (!scenario_.relay || target == 0)
            return;
        std::string conference;
        for (const Grant& grant : grants_)
            if (grant.sessionId == frame.sessionId)
                conference = grant.conference;
        for (const Grant& grant : grants_)
            if (grant.sessionId != frame.sessionId && grant.conference == conference)
                others.push_back(grant.sessionId);
    }
    ForStreams(target, [&](MediaStreamSession& session) {
        const std::string id = session.SessionId();
        for (const std::string& other : others) {
            if (id == other) {
                session.SendFrame(frame.payload);
                return true;
            }
        }
        return false;
    });
}

// Returns an empty text for a session with no grant. It locks again when called from methods
// already holding the lock, which the recursive mutex allows.
std::string MediaServerDouble::ConferenceOf(const std::string& sessionId)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    for (const Grant& grant : grants_)
        if (grant.sessionId == sessionId)
            return grant.conference;
    return {};
}

// Sends a stream-5 payload at once when the session's data stream is up, and holds it otherwise.
// Overflow is checked first, so a session that lost bytes stays cut off even after its stream
// comes up.
void MediaServerDouble::Deliver(const std::string& sessionId, const std::vector<std::uint8_t>& payload)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    auto held = held_.find(sessionId);
    if (held != held_.end() && held->second.overflowed)
        return;
    auto stream = dataStreams_.find(sessionId);
    if (stream != dataStreams_.end()) {
        stream->second->SendFrame(payload);
        return;
    }
    // Filling the limit exactly is allowed. With 1048576 as the limit and 1048000 bytes held, a
    // payload of 600 would make 1048600, so everything held is dropped and the entry stays behind
    // as the mark.
    Held& waiting = held_[sessionId];
    if (waiting.bytes + payload.size() > scenario_.holdLimit) {
        waiting.overflowed = true;
        waiting.payloads.clear();
        waiting.bytes = 0;
        Report("more than " + std::to_string(scenario_.holdLimit) + " stream-5 bytes held for session " +
               (sessionId.empty() ? std::string("(none granted yet)") : sessionId) +
               ", whose data stream is not up; dropped them, it gets no more");
        return;
    }
    waiting.payloads.push_back(payload);
    waiting.bytes += payload.size();
}

void MediaServerDouble::DataStreamUp(const std::string& sessionId, MediaStreamSession* stream)
{
    host_.Update([&] {
        // What was held goes first, before anything relayed from now on.
        auto held = held_.find(sessionId);
        // An overflowed entry is left in held_, which is what makes Deliver go on refusing this
        // session.
        if (held != held_.end() && !held->second.overflowed) {
            for (const auto& payload : held->second.payloads)
                stream->SendFrame(payload);
            held_.erase(held);
        }
        // Entered after the held payloads are sent, all in one update, so no Deliver can slip a
        // newer payload in between. A second stream for the same session replaces the first.
        dataStreams_[sessionId] = stream;
    });
}

// Searches by pointer rather than by session id: when a newer stream has already taken the
// session's place, the old one matches nothing and the new entry survives.
void MediaServerDouble::DataStreamDown(MediaStreamSession* stream)
{
    host_.Update([&] {
        for (auto it = dataStreams_.begin(); it != dataStreams_.end(); ++it) {
            if (it->second != stream)
                continue;
            // A viewer whose data stream ended has left the sharing.
            viewers_.erase(it->first);
            // This also clears an overflow mark, so a new data stream for the session starts
            // afresh. The two erasures by key come before the next one, which destroys the key
            // they read.
            held_.erase(it->first);
            dataStreams_.erase(it);
            return;
        }
    });
}

// There is one sharer per conference, so a later start in the same conference replaces the earlier
// one.
void MediaServerDouble::SharingStarted(const std::string& sessionId)
{
    if (sessionId.empty())
        return;
    host_.Update([&] { sharers_[ConferenceOf(sessionId)] = sessionId; });
}

// True only for the first join. A repeated one finds the session in the set already, returns false
// and does not make the bridge connect again.
bool MediaServerDouble::SharingJoined(const std::string& sessionId)
{
    if (sessionId.empty())
        return false;
    bool joined = false;
    host_.Update([&] {
        joined = viewers_.insert(sessionId).second;
        if (joined && bridge_ && sessionId == bridged_ && scenario_.bridge == MediaServerScenario::Bridge::Connect)
            bridge_->Connect(scenario_.bridgePort);
    });
    return joined;
}

// Returns true only when the session was its conference's sharer. For a viewer it just ends that
// session's own watching and drops what was held for it.
bool MediaServerDouble::SharingStopped(const std::string& sessionId)
{
    if (sessionId.empty())
        return false;
    bool wasSharer = false;
    host_.Update([&] {
        auto sharer = sharers_.find(ConferenceOf(sessionId));
        wasSharer = sharer != sharers_.end() && sharer->second == sessionId;
        if (wasSharer) {
            // Its viewers watch nothing any more.
            const std::string conference = sharer->first;
            sharers_.erase(sharer);
            std::erase_if(viewers_, [&](const std::string& viewer) {
                if (ConferenceOf(viewer) != conference)
                    return false;
                held_.erase(viewer);
                return true;
            });
        }
        viewers_.erase(sessionId);
        held_.erase(sessionId);
    });
    return wasSharer;
}

// The sharing host behind the bridge ended: the bridged session's data
// stream ends with it, as the sharing it carried did.
void MediaServerDouble::OnBridgeEnded()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    // A bridge in Listen mode may lose its host without the session's stream being closed.
    if (scenario_.bridge != MediaServerScenario::Bridge::Connect)
        return;
    auto stream = dataStreams_.find(bridged_);
    if (stream != dataStreams_.end())
        stream->second->CloseConnection();
}

// Deliver calls this with the lock held, and Update takes it again. The record limit does not
// apply to reports, so none are trimmed.
void MediaServerDouble::Report(const std::string& line)
{
    std::fprintf(stderr, "media double: %s\n", line.c_str());
    host_.Update([&] { reports_.push_back(line); });
}

std::vector<std::string> MediaServerDouble::Reports()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    return reports_;
}

std::size_t MediaServerDouble::Sharers()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    return sharers_.size();
}

// Counts the viewers of all conferences together.
std::size_t MediaServerDouble::Viewers()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    return viewers_.size();
}

std::uint16_t MediaServerDouble::BridgePort()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    return bridgePort_;
}

}  // namespace testbed
