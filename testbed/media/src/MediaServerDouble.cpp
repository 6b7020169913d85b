#include "testbed/media/MediaServerDouble.h"

#include <sstream>

#include "ctl/SOCKET_INFO.h"
#include "MediaServerSession.h"
#include "servers/jx/Message.h"
#include "testbed/gatekeeper/LoopbackListening.h"

namespace testbed {

// The listening channel: each connection it is told of becomes a session.
class MediaServerDouble::Listener : public ctl::NetworkChannel {
public:
    explicit Listener(MediaServerDouble& server) : server_(server) {}
    ~Listener() override { Close(); }

    void OnAccept(std::int32_t error) override
    {
        if (error != 0)
            return;
        auto session = std::make_unique<MediaServerSession>(server_, server_.Scenario());
        if (!Accept(*session))
            return;
        std::lock_guard<std::recursive_mutex> guard(server_.lock_);
        server_.sessions_.push_back(std::move(session));
        server_.changed_.notify_all();
    }

private:
    MediaServerDouble& server_;
};

MediaServerDouble::MediaServerDouble(MediaServerScenario scenario) : scenario_(std::move(scenario)) {}

MediaServerDouble::~MediaServerDouble()
{
    // No new session after the listener is gone; then every session closes
    // before it is destroyed, so no handler runs on a half-destroyed double.
    listener_.reset();
    std::vector<std::unique_ptr<MediaServerSession>> sessions;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        sessions.swap(sessions_);
    }
    for (auto& session : sessions)
        session->Close();
}

void MediaServerDouble::Start(std::uint16_t tunnelChannel)
{
    ctl::SOCKET_INFO description = LoopbackListening(tunnelChannel);
    listener_ = std::make_unique<Listener>(*this);
    listener_->Listen(description);
    port_ = tunnelChannel > 0 ? description.tunnelPort : description.localPort;
}

MediaServerScenario MediaServerDouble::Scenario()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return scenario_;
}

void MediaServerDouble::SetScenario(MediaServerScenario scenario)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    scenario_ = std::move(scenario);
}

std::vector<MediaServerDouble::Received> MediaServerDouble::Messages()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return messages_;
}

std::size_t MediaServerDouble::Count(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::size_t count = 0;
    for (const Received& message : messages_)
        count += message.name == name ? 1 : 0;
    return count;
}

std::size_t MediaServerDouble::Connections()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return sessions_.size();
}

std::size_t MediaServerDouble::Closes()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return closes_;
}

std::size_t MediaServerDouble::SessionsOf(const std::string& conference)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::size_t count = 0;
    for (const auto& [session, joined] : joined_)
        count += joined == conference ? 1 : 0;
    return count;
}

bool MediaServerDouble::WaitUntil(const std::function<bool(MediaServerDouble&)>& condition,
                                  std::chrono::milliseconds limit)
{
    std::unique_lock<std::recursive_mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return condition(*this); });
}

void MediaServerDouble::Record(Received message)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        messages_.push_back(std::move(message));
    }
    changed_.notify_all();
}

void MediaServerDouble::RecordClose()
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        ++closes_;
    }
    changed_.notify_all();
}

void MediaServerDouble::Joined(MediaServerSession* session, const std::string& conference)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        joined_.emplace_back(session, conference);
    }
    changed_.notify_all();
}

void MediaServerDouble::ForOthers(MediaServerSession* session, const std::function<void(MediaServerSession&)>& action)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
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
    } else {
        return "error unknown command";
    }
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const auto& [session, conference] : joined_)
        action(*session);
    return "ok " + std::to_string(joined_.size());
}

}  // namespace testbed
