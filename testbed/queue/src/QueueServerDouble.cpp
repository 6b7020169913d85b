#include "testbed/queue/QueueServerDouble.h"

#include <cstdlib>
#include <sstream>

#include "ctl/GlobalUniqueId.h"
#include "QueueSession.h"
#include "servers/zqk/CallMessages.h"
#include "servers/zqk/ConferenceMessages.h"
#include "servers/zqk/SessionMessages.h"
#include "servers/zqk/ZQKCodec.h"

namespace testbed {

namespace {

ctl::GlobalUniqueId Guid(const std::string& text)
{
    ctl::GlobalUniqueId id;
    id.FromString(text.c_str());
    return id;
}

const char* const CallerId = "CA11E500-0000-4000-8000-000000000001";

qsp::ParticipantData Participant(const char* first, const char* last, const char* id, std::uint16_t role)
{
    qsp::ParticipantData participant;
    participant.FirstName = first;
    participant.LastName = last;
    participant.UserID = Guid(id);
    participant.Role = role;
    participant.CanUseVoice = true;
    participant.CanUseVideo = true;
    return participant;
}

}  // namespace

QueueServerDouble::QueueServerDouble(QueueScenario scenario)
    : scenario_(std::move(scenario)), host_([this] { return std::make_unique<QueueSession>(*this, host_); })
{
}

QueueServerDouble::~QueueServerDouble()
{
    host_.Stop();
}

void QueueServerDouble::Start(std::uint16_t tunnelChannel)
{
    host_.Start(tunnelChannel);
}

std::vector<QueueServerDouble::Received> QueueServerDouble::Messages()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    return messages_;
}

std::size_t QueueServerDouble::Count(std::uint16_t id)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    std::size_t count = 0;
    for (const Received& message : messages_)
        count += message.id == id;
    return count;
}

std::vector<QueueServerDouble::LoginCheck> QueueServerDouble::Checks()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    return checks_;
}

std::size_t QueueServerDouble::Connections()
{
    return host_.Connections();
}

std::size_t QueueServerDouble::StartedSessions()
{
    std::size_t count = 0;
    ForEachSession([&](QueueSession&) { ++count; });
    return count;
}

void QueueServerDouble::NoteChange()
{
    host_.NoteChange();
}

std::size_t QueueServerDouble::Closes()
{
    return host_.Closes();
}

bool QueueServerDouble::WaitUntil(const std::function<bool(QueueServerDouble&)>& condition,
                                  std::chrono::milliseconds limit)
{
    return host_.WaitUntil([&] { return condition(*this); }, limit);
}

void QueueServerDouble::Record(Received message)
{
    host_.Update([&] { messages_.push_back(std::move(message)); });
}

void QueueServerDouble::Record(LoginCheck check)
{
    host_.Update([&] { checks_.push_back(std::move(check)); });
}

std::string QueueServerDouble::NewConference()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    ++conferences_;
    return LastConference();
}

std::string QueueServerDouble::LastConference()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    char text[40];
    std::snprintf(text, sizeof text, "C0FE0000-0000-4000-8000-%012X", static_cast<unsigned>(conferences_));
    return text;
}

void QueueServerDouble::ForEachSession(const std::function<void(QueueSession&)>& action)
{
    host_.ForEach<QueueSession>([&](QueueSession& session) {
        if (session.Started())
            action(session);
    });
}

std::size_t QueueServerDouble::Broadcast(qsp::ZQKMessage& message)
{
    std::size_t count = 0;
    ForEachSession([&](QueueSession& session) {
        session.SendFrame(message);
        ++count;
    });
    return count;
}

void QueueServerDouble::MakeJoin(qsp::JoinConference& message, std::uint16_t applicationType, std::uint16_t role,
                                 std::uint16_t type, std::uint32_t requestId)
{
    message.GCCID = 1;
    message.ConferenceID = Guid(NewConference());
    message.MediaHostIPAddress = scenario_.mediaHost;
    message.MediaControlChannelPort = scenario_.mediaPort;
    message.MediaControlChannelPortTunnel = scenario_.mediaTunnelPort;
    message.TunnelPort = scenario_.mediaTunnel;
    message.ApplicationType = applicationType;
    message.ConferenceRole = role;
    message.ConferenceType = type;
    message.RequestID = requestId;
    message.NumOfActiveLines = 1;
}

std::string QueueServerDouble::Command(const std::string& line)
{
    std::istringstream words(line);
    std::string command, argument;
    words >> command >> argument;
    std::size_t count = 0;
    auto send = [&](qsp::ZQKMessage& message) { count = Broadcast(message); };

    if (command == "newcall") {
        // A communication-centre PBX call unless a contact-centre one is asked.
        const bool contact = argument == "contact";
        qsp::NewCallNotification message;
        message.ConferenceID = Guid(NewConference());
        message.CallerID = Guid(CallerId);
        message.ApplicationType = contact ? 1 : 2;
        message.ConferenceRole = 1;
        message.ConferenceType = contact ? 1 : 3;
        message.RequestID = 1;
        send(message);
    } else if (command == "roster") {
        qsp::ConferenceRoster message;
        message.ConferenceID = Guid(LastConference());
        message.Participants.Add(Participant("Alice", "Liddell", "12345678-9ABC-DEF0-1234-56789ABCDEF0", 1));
        message.Participants.Add(Participant("Carl", "Caller", CallerId, 5));
        send(message);
    } else if (command == "leave") {
        qsp::LeaveConference message;
        message.ConferenceID = Guid(LastConference());
        message.Reason = static_cast<std::uint16_t>(std::strtoul(argument.c_str(), nullptr, 10));
        message.RequestID = 2;
        send(message);
    } else if (command == "wrapup") {
        qsp::ConferenceWrapupRequest message;
        message.ConferenceType = 1;
        message.ConferenceID = Guid(LastConference());
        qsp::ConferenceWrapupStatusRec done;
        done.StatusID = 1;
        done.StatusText = "Done";
        message.Statuses.Add(done);
        send(message);
    } else if (command == "join") {
        // A communication-centre PBX conference unless a contact-centre one is asked.
        const bool contact = argument == "contact";
        std::string requestId;
        words >> requestId;
        qsp::JoinConference message;
        MakeJoin(message, contact ? 1 : 2, 1, contact ? 1 : 3,
                 requestId.empty() ? 1 : static_cast<std::uint32_t>(std::strtoul(requestId.c_str(), nullptr, 10)));
        send(message);
    } else if (command == "areyoualive") {
        qsp::AreYouAlive message;
        send(message);
    } else if (command == "garbage") {
        ForEachSession([&](QueueSession& session) {
            session.SendRawFrame(10, 200, "GARB", 4);
            ++count;
        });
    } else if (command == "oversize") {
        ForEachSession([&](QueueSession& session) {
            session.SendRawFrame(qsp::MaxFrameLength + 1, qsp::AgentLoginConfirmation::Id, nullptr, 0);
            ++count;
        });
    } else if (command == "close") {
        host_.ForEach<QueueSession>([&](QueueSession& session) {
            session.CloseConnection();
            ++count;
        });
    } else {
        return "error unknown command";
    }
    return "ok " + std::to_string(count);
}

}  // namespace testbed
