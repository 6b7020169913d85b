#include "testbed/media/MediaServerDouble.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "MediaServerSession.h"
#include "MediaStreamSession.h"
#include "ctl/GlobalUniqueId.h"
#include "servers/jx/Message.h"

namespace testbed {

namespace {

// The stream number behind each of the scenario's ports, and whether the port
// is one reached through the tunnel.
constexpr int kStreamOfPort[] = {1, 2, 1, 2, 3, 4, 3, 4, 5, 5};
constexpr bool kTunnelPort[] = {false, false, true, true, false, false, true, true, false, true};

}  // namespace

MediaServerDouble::MediaServerDouble(MediaServerScenario scenario)
    : scenario_(std::move(scenario)),
      host_([this] { return std::make_unique<MediaServerSession>(*this, host_, Scenario()); })
{
}

MediaServerDouble::~MediaServerDouble()
{
    // The streams record into the double's lists under the control host's lock.
    for (auto& stream : streamHosts_)
        stream->Stop();
    host_.Stop();
}

void MediaServerDouble::Start(std::uint16_t tunnelChannel)
{
    host_.Start(tunnelChannel);
    if (!Scenario().streams)
        return;
    // A listener makes its sessions only once every listener is made.
    for (std::size_t i = 0; i < std::size(kStreamOfPort); ++i)
        streamHosts_.push_back(std::make_unique<SessionHost>([this, i] {
            return std::make_unique<MediaStreamSession>(*this, *streamHosts_[i], kStreamOfPort[i]);
        }));
    for (std::size_t i = 0; i < streamHosts_.size(); ++i)
        streamHosts_[i]->Start(kTunnelPort[i] ? tunnelChannel : 0);
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    for (std::size_t i = 0; i < streamHosts_.size(); ++i)
        scenario_.ports[i] = streamHosts_[i]->Port();
}

MediaServerScenario MediaServerDouble::Scenario()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    return scenario_;
}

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

std::size_t MediaServerDouble::SessionsOf(const std::string& conference)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    std::size_t count = 0;
    for (const auto& [session, joined] : joined_)
        count += joined == conference ? 1 : 0;
    return count;
}

bool MediaServerDouble::WaitUntil(const std::function<bool(MediaServerDouble&)>& condition,
                                  std::chrono::milliseconds limit)
{
    return host_.WaitUntil([&] { return condition(*this); }, limit);
}

void MediaServerDouble::Record(Received message)
{
    host_.Update([&] { messages_.push_back(std::move(message)); });
}

void MediaServerDouble::Joined(MediaServerSession* session, const std::string& conference)
{
    host_.Update([&] { joined_.emplace_back(session, conference); });
}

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

std::string MediaServerDouble::Command(const std::string& line)
{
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
        action = [connected](MediaServerSession& session) {
            auto event =
                std::make_unique<protocol::Message>(1, protocol::MakeVersion(1, 0, 40, 0), "DisplayConnectedRS");
            event->SetValue("CON", connected.c_str());
            session.SendReply(std::move(event));
        };
    } else if (command == "params") {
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

std::string MediaServerDouble::NextSessionId()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    std::string id = scenario_.sessionId;
    if (!grants_.empty() && id.size() == ctl::GlobalUniqueId::TextLength) {
        char tail[5];
        std::snprintf(tail, sizeof tail, "%04X", static_cast<unsigned>(grants_.size() & 0xFFFF));
        id.replace(id.size() - 4, 4, tail);
    }
    return id;
}

void MediaServerDouble::Granted(const std::string& sessionId, const std::string& conference, bool crypt,
                                std::vector<ctl::MemoryBuffer> keys)
{
    host_.Update([&] { grants_.push_back({sessionId, conference, crypt, std::move(keys)}); });
}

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
        if (stream >= 1 && stream <= static_cast<int>(grant.keys.size()))
            key = grant.keys[static_cast<std::size_t>(stream - 1)];
        return true;
    }
    return false;
}

void MediaServerDouble::RecordHello(Hello hello)
{
    host_.Update([&] { hellos_.push_back(std::move(hello)); });
}

void MediaServerDouble::ObserveFrames(std::function<bool(const Frame&)> observer)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    observer_ = std::move(observer);
}

void MediaServerDouble::RecordFrame(Frame frame)
{
    std::function<bool(const Frame&)> observer;
    {
        std::lock_guard<std::recursive_mutex> guard(host_.Lock());
        observer = observer_;
    }
    if (observer && !observer(frame))
        return;
    host_.Update([&] { frames_.push_back(std::move(frame)); });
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

std::size_t MediaServerDouble::CloseStreams(int stream)
{
    return ForStreams(stream, [&](MediaStreamSession& session) {
        session.CloseConnection();
        return true;
    });
}

void MediaServerDouble::Relay(const Frame& frame)
{
    const int target = frame.stream == 2 ? 1 : frame.stream == 4 ? 3 : frame.stream == 5 ? 5 : 0;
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

}  // namespace testbed
