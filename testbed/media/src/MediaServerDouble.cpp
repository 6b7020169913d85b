#include "testbed/media/MediaServerDouble.h"

#include <sstream>

#include "MediaServerSession.h"
#include "servers/jx/Message.h"

namespace testbed {

MediaServerDouble::MediaServerDouble(MediaServerScenario scenario)
    : scenario_(std::move(scenario)),
      host_([this] { return std::make_unique<MediaServerSession>(*this, host_, Scenario()); })
{
}

MediaServerDouble::~MediaServerDouble()
{
    host_.Stop();
}

void MediaServerDouble::Start(std::uint16_t tunnelChannel)
{
    host_.Start(tunnelChannel);
}

MediaServerScenario MediaServerDouble::Scenario()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    return scenario_;
}

void MediaServerDouble::SetScenario(MediaServerScenario scenario)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    scenario_ = std::move(scenario);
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
    } else {
        return "error unknown command";
    }
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    for (const auto& [session, conference] : joined_)
        action(*session);
    return "ok " + std::to_string(joined_.size());
}

}  // namespace testbed
