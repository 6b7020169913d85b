#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ctl/GlobalUniqueId.h"
#include "testbed/common/FaultSwitch.h"
#include "testbed/common/Patience.h"
#include "testbed/common/SessionHost.h"
#include "testbed/queue/QueueScenario.h"

namespace qsp {
class ConferenceRoster;
class JoinConference;
class ZQKMessage;
}

namespace testbed {

class QueueSession;

// A queue server on loopback that plays the server side of the ZQK session:
// it wraps a fresh RC4 session key for the client's exchange key, enciphers a
// random challenge, checks the AgentLoginRequest's password and challenge
// signatures, ticket and site for its users, and answers the sign-in, status,
// presence, user-data, call, conference, wrap-up and sign-out requests as its
// scenario says. Server events are sent on command (Broadcast, Command).
//
// The process must have opened the security codec (ctl::SecurityCodec::Initialize).
class QueueServerDouble {
public:
    // One message a session received.
    struct Received {
        std::uint16_t id = 0;
        std::string name;
        std::string text;  // its text form
        bool ciphered = false;
        std::vector<std::uint8_t> frame;  // the plain frame
    };
    // The checks on one AgentLoginRequest.
    struct LoginCheck {
        std::string user;
        bool knownUser = false;
        bool password = false;
        bool challenge = false;
        bool ticket = false;
        bool site = false;
        bool ciphered = false;
        bool changePassword = false;
        bool passwordVerified = false;
        std::vector<std::uint8_t> newPassword;
    };

    explicit QueueServerDouble(QueueScenario scenario = {});
    ~QueueServerDouble();
    QueueServerDouble(const QueueServerDouble&) = delete;
    QueueServerDouble& operator=(const QueueServerDouble&) = delete;

    // Listens on a free loopback port: directly, or with a tunnel channel above
    // 0 as that channel of a TP tunnel on the port. Throws ctl::NetworkException
    // when it cannot listen.
    void Start(std::uint16_t tunnelChannel = 0);
    std::uint16_t Port() const { return host_.Port(); }
    const QueueScenario& Scenario() const { return scenario_; }

    std::vector<Received> Messages();
    // Every message of the type that arrived, decoded, in order.
    template <class Message>
    std::vector<std::unique_ptr<Message>> Decoded()
    {
        std::vector<std::unique_ptr<Message>> found;
        for (const Received& received : Messages()) {
            if (received.id != Message::Id)
                continue;
            auto& message = found.emplace_back(std::make_unique<Message>());
            message->Append(received.frame.data(), static_cast<std::uint32_t>(received.frame.size()));
            message->Decode();
        }
        return found;
    }
    // How many messages of the id arrived.
    std::size_t Count(std::uint16_t id);
    std::vector<LoginCheck> Checks();
    std::size_t Connections();
    // Connections whose session key has been handed out.
    std::size_t StartedSessions();
    // Connections that ended, closed by either side.
    std::size_t Closes();
    // Sessions not yet released (an ended one is, soon after it ends).
    std::size_t SessionsHeld();
    // Waits until the condition holds (checked after every change), at most
    // the time given; true when it holds.
    bool WaitUntil(const std::function<bool(QueueServerDouble&)>& condition,
                   std::chrono::milliseconds limit = Patience);

    // Sends the message to every connection whose session has started; the
    // number of connections it went to.
    std::size_t Broadcast(qsp::ZQKMessage& message);
    // One line of the control language; the reply line. The commands:
    //   newcall [contact|comm] [transfer]
    //                            a NewCallNotification of a new conference;
    //                            with transfer, a call transferred to the
    //                            user (IsTransfered 1), which is not offered
    //   newcall again            the last conference offered again, for the
    //                            second line (IsSecondLineCall 1; the double
    //                            offers every other call for the first): a
    //                            call that rings, is up or is on hold there
    //   roster                   a ConferenceRoster of the last conference
    //   leave REASON             a LeaveConference of the last conference
    //   wrapup                   a ConferenceWrapupRequest of the last conference
    //   join [contact|comm|N] [RQ] [again]
    //                            a JoinConference of a new conference (of the
    //                            last one with again), with the request id
    //                            given (1 when none); N: of application type
    //                            N, as an invited agent
    //   ring                     nothing sent ("ok"): the next call a user
    //                            places rings, neither rejected nor joined
    //                            nor offered, until answer
    //   answer                   a JoinConference of the ringing call to its
    //                            caller, as the calling agent of an internal
    //                            conference (line 1), as when it is accepted
    //   count NAME               nothing sent: the number of messages of
    //                            the name that arrived
    //   areyoualive              an AreYouAlive
    //   garbage | oversize       a frame of no message, a frame too long
    //   short                    a header announcing more bytes than follow
    //   close                    closes every connection
    // and the fault commands of FaultSwitch (drop, stall N, garble, refuse).
    // Each sends its one message and nothing follows by itself: a conference
    // that join or a transferred newcall makes never starts (no status comes
    // for it) until roster is sent.
    std::string Command(const std::string& line);
    FaultSwitch& Faults() { return faults_; }

    // At most about twice that many messages and checks are kept (0: all).
    void SetRecordLimit(std::size_t limit);

    // Called by the sessions.
    void Record(Received message);
    void Record(LoginCheck check);
    // Wakes the waiters of WaitUntil after a change they may look for.
    void NoteChange();
    // The roster of the conference: the first user, as its primary agent,
    // and an outside caller.
    void MakeRoster(qsp::ConferenceRoster& message, const std::string& conference);
    // A JoinConference of the conference (a new one when empty) at the
    // scenario's media server.
    void MakeJoin(qsp::JoinConference& message, std::uint16_t applicationType, std::uint16_t role,
                  std::uint16_t type, std::uint32_t requestId, const std::string& conference = {});

    // Calls between two signed-in users. Each returns false when the message
    // concerns no such call, and the session answers it on its own.
    // CallAgentRequest: offers the call to the callee when that user is signed
    // in on another connection.
    bool OfferCall(QueueSession& caller, const ctl::GlobalUniqueId& callee);
    // AcceptCall of the callee: JoinConference to both, or the caller's call
    // rejected.
    bool AnswerCall(QueueSession& callee, const ctl::GlobalUniqueId& conference, bool accept);
    // CallAgentRequest while ring is set: the call is kept ringing (and the
    // switch cleared); false when it is not set.
    bool KeepRinging(QueueSession& caller);
    // InConferenceConfirmation: once both are in, the roster goes to both.
    bool ConfirmJoin(QueueSession& session, const ctl::GlobalUniqueId& conference);
    // HangUpRequest, JoinConferenceRejected or a sign-out of either user:
    // LeaveConference to both (to whoever is still there). The call of the
    // conference given, or else the user's call.
    bool EndCall(QueueSession& session, std::uint16_t reason, const ctl::GlobalUniqueId* conference = nullptr);
    // The session's connection ended: each call it was in ends, and the other
    // user, when in the conference or calling, is told with LeaveConference.
    void SessionEnded(QueueSession& session);
    // A new conference id, and the last one handed out.
    std::string NewConference();
    std::string LastConference();

private:
    // Every session whose session key has been handed out.
    void ForEachSession(const std::function<void(QueueSession&)>& action);
    // A call between two users: their ids and which of them are in.
    struct UserCall {
        std::string conference;
        std::string caller;
        std::string callee;
        // The connections the call went through; compared, never followed.
        const QueueSession* callerSession = nullptr;
        const QueueSession* calleeSession = nullptr;
        bool accepted = false;
        bool callerIn = false;
        bool calleeIn = false;
    };
    UserCall* FindCall(const std::string& user, const ctl::GlobalUniqueId* conference = nullptr);
    // Sends the message to the signed-in session of the user; false when the
    // user has none.
    bool SendToUser(const std::string& user, const std::function<void(QueueSession&)>& send);

    QueueScenario scenario_;
    SessionHost host_;
    FaultSwitch faults_;
    std::vector<Received> messages_;
    std::vector<LoginCheck> checks_;
    std::uint32_t conferences_ = 0;
    std::vector<UserCall> userCalls_;
    // The next call placed rings (ring), and the call that rings: its
    // conference and its caller's connection (compared, never followed).
    bool ringNext_ = false;
    struct Ringing {
        std::string conference;
        const QueueSession* caller = nullptr;
    };
    std::optional<Ringing> ringing_;
    std::size_t recordLimit_ = 0;
};

}  // namespace testbed
