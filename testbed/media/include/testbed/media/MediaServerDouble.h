#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ctl/MemoryBuffer.h"
#include "testbed/common/FaultSwitch.h"
#include "testbed/common/Patience.h"
#include "testbed/common/SessionHost.h"
#include "testbed/media/MediaServerScenario.h"

namespace testbed {

class MediaServerSession;
class MediaStreamSession;
class StreamBridge;

// A media server on loopback that plays the server side of the control
// connection: InitialConnectRQ is read plain; InitialConnectRS carries a
// fresh RC4 key wrapped for the client's APP.PK (the codec's wire form), and
// everything after it is ciphered; SessionRS grants a session with its id, ten
// stream ports, CRYPT and five stream keys wrapped the same way. Sessions are
// grouped by the conference (CID) they joined: an invitation to view or a
// viewer joining reaches the other sessions of the conference. The sharing
// requests are answered (the sharer's stop reaches the others as a stop
// answer of their own), and the data stream's payloads pass between a
// conference's sharer and the sessions that joined its sharing; one session's
// data stream may be bridged to a sharing test host (the scenario's bridge).
// Server events are sent on command.
//
// The process must have opened the security codec (ctl::SecurityCodec::Initialize).
class MediaServerDouble {
public:
    // One message a session received.
    struct Received {
        std::string name;  // MID
        std::string text;  // the deciphered text
        bool ciphered = false;
    };

    // A stream's hello as the double read it.
    struct Hello {
        int stream = 0;
        std::uint32_t length = 0;        // its length field
        std::string sessionId;           // the granted session it named
        std::vector<std::uint8_t> conference;  // that session's CID bytes
        std::vector<std::uint8_t> cid;   // the CID bytes as they came
        bool known = false;              // the SID is one the double granted
        bool ciphered = false;           // the CID did not come plain
        bool valid = false;              // ciphered as the session says, and the right CID
    };
    // A frame a stream received.
    struct Frame {
        int stream = 0;
        std::string sessionId;
        std::uint32_t wireLength = 0;    // its length field
        bool deciphered = true;
        std::vector<std::uint8_t> payload;  // deciphered
    };

    explicit MediaServerDouble(MediaServerScenario scenario = {});
    ~MediaServerDouble();
    MediaServerDouble(const MediaServerDouble&) = delete;
    MediaServerDouble& operator=(const MediaServerDouble&) = delete;

    // Listens on a free loopback port: directly, or with a tunnel channel above
    // 0 as that channel of a TP tunnel on the port. Throws ctl::NetworkException
    // when it cannot listen.
    void Start(std::uint16_t tunnelChannel = 0);
    // The TCP port clients connect to.
    std::uint16_t Port() const { return host_.Port(); }
    // How the double answers connections made from now on; a connection keeps
    // the scenario it was accepted with.
    MediaServerScenario Scenario();
    void SetScenario(MediaServerScenario scenario);

    std::vector<Received> Messages();
    std::size_t Count(const std::string& name);
    std::size_t Connections();
    // Connections that ended, closed by either side.
    std::size_t Closes();
    // Control and stream sessions not yet released (an ended one is, soon
    // after it ends).
    std::size_t SessionsHeld();
    // Sessions granted for the conference (its CID text).
    std::size_t SessionsOf(const std::string& conference);
    // Waits until the condition holds (checked after every change), at most
    // the time given; true when it holds.
    bool WaitUntil(const std::function<bool(MediaServerDouble&)>& condition,
                   std::chrono::milliseconds limit = Patience);

    // One line of the control language; the reply line ("ok N", N the
    // sessions it went to). The commands, each to every granted session:
    //   invite                     GlimraInviteRQ
    //   displayconnected 0|1       DisplayConnectedRS with CON
    //   params CTRL BNDW NAME      GlimraChangeParamsRS
    //   close                      closes the connection
    // and to the streams of a number (N the streams reached):
    //   frame S HEX                a frame with the payload (enciphered as the session says)
    //   raw S HEX                  the bytes as they are
    //   closestream S              closes the streams
    // and the fault commands of FaultSwitch (drop, stall N, garble, refuse: a
    // refusal is the next InitialConnectRJ or SessionRJ; the streams' frames
    // are never garbled).
    std::string Command(const std::string& line);
    FaultSwitch& Faults() { return faults_; }

    // Sessions that share, and sessions that joined a sharing, now.
    std::size_t Sharers();
    std::size_t Viewers();
    // The port a bridge listens on for its host (Bridge::Listen), 0 without one.
    std::uint16_t BridgePort();
    // What went wrong in relaying: held bytes past the limit, a bridge that
    // could not connect.
    std::vector<std::string> Reports();

    std::vector<Hello> Hellos();
    std::vector<Frame> Frames(int stream);
    // The bytes one session's streams of a number carried: the whole frames
    // the double read (length fields included, the hello not) and the bytes it
    // sent, whether the frames were kept or not.
    struct Counted {
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
        std::uint64_t receivedFrames = 0;
        bool operator==(const Counted&) const = default;
    };
    Counted CountedOn(const std::string& sessionId, int stream);
    // The sessions granted so far, in the order of their grants.
    std::vector<std::string> Sessions();
    // What CountedOn gives for every granted session and stream, a line each:
    // "counted SID STREAM received=R sent=S frames=F hello=0|1" (hello=1: the
    // stream's valid hello was read).
    std::vector<std::string> CountLines();
    // Hands every frame a stream receives to the observer on the stream's
    // thread as it arrives; only the frames it answers true for are kept (a
    // long run that only measures keeps none). Set it before the streams open.
    void ObserveFrames(std::function<bool(const Frame&)> observer);
    // Streams of that number open now (hello read or not).
    std::size_t StreamsOpen(int stream);
    // To every stream of the number whose hello named a granted session: the
    // payload framed (and enciphered when the session has keys), or bytes as
    // they are; the count of streams reached.
    std::size_t Inject(int stream, const std::vector<std::uint8_t>& payload);
    std::size_t InjectRaw(int stream, const std::vector<std::uint8_t>& bytes);
    // Closes every stream of the number.
    std::size_t CloseStreams(int stream);
    // Closes every control connection, as a media server that fails does.
    std::size_t CloseControls();

    // At most about twice that many messages, hellos and frames are kept, and
    // the records of that many sessions that ended (0: all are kept).
    void SetRecordLimit(std::size_t limit);

    // Called by the sessions.
    void Record(Received message);
    void Joined(MediaServerSession* session, const std::string& conference);
    // The session's control connection ended: it leaves its conference, and
    // the sharing it gave ends for the others.
    void Left(MediaServerSession* session);
    // Every other granted session of the conference.
    void ForOthers(MediaServerSession* session, const std::function<void(MediaServerSession&)>& action);
    // A session granted: its id, its conference and the own copies of its five
    // stream keys (the codec's wire form), streams 1 to 5.
    void Granted(const std::string& sessionId, const std::string& conference, bool crypt,
                 std::vector<ctl::MemoryBuffer> keys);
    // The session id of the next grant: the scenario's for the first, a
    // variant of it for each later one, so streams tell sessions apart.
    std::string NextSessionId();
    // Called by the streams.
    bool FindGrant(const std::uint8_t* sessionId, int stream, std::string& id, std::vector<std::uint8_t>& conference,
                   bool& crypt, ctl::MemoryBuffer& key);
    void RecordHello(Hello hello);
    void RecordFrame(Frame frame);
    void RecordSent(const std::string& sessionId, int stream, std::uint32_t bytes);
    void Relay(const Frame& frame);
    // A session's stream 5 is up (its hello was valid) or has ended.
    void DataStreamUp(const std::string& sessionId, MediaStreamSession* stream);
    void DataStreamDown(MediaStreamSession* stream);
    // Sharing roles, from the sessions' requests. A join is true when the
    // session was no viewer yet; a stop true when the session was its
    // conference's sharer.
    void SharingStarted(const std::string& sessionId);
    bool SharingJoined(const std::string& sessionId);
    bool SharingStopped(const std::string& sessionId);

private:
    struct Grant {
        std::string sessionId;
        std::string conference;
        bool crypt = false;
        std::vector<ctl::MemoryBuffer> keys;
        bool ended = false;
    };
    // Forgets the oldest ended sessions past the record limit; under the lock.
    void ForgetEnded();
    template <class Action>
    std::size_t ForStreams(int stream, Action action);
    std::string ConferenceOf(const std::string& sessionId);
    // Sends the payload on the session's stream 5, or holds it until that is
    // up; under the lock.
    void Deliver(const std::string& sessionId, const std::vector<std::uint8_t>& payload);
    void Report(const std::string& line);
    void OnBridgeEnded();

    // What is held for a session whose stream 5 is not up.
    struct Held {
        std::vector<std::vector<std::uint8_t>> payloads;
        std::size_t bytes = 0;
        bool overflowed = false;
    };

    MediaServerScenario scenario_;
    SessionHost host_;
    // The streams' listeners, in the order of the scenario's ports.
    std::vector<std::unique_ptr<SessionHost>> streamHosts_;
    FaultSwitch faults_;
    std::vector<Grant> grants_;
    std::vector<Hello> hellos_;
    std::vector<Frame> frames_;
    std::function<bool(const Frame&)> observer_;
    std::vector<Received> messages_;
    // What each session's streams carried, under a lock of its own: the
    // streams count while they hold their send locks.
    std::mutex countLock_;
    std::map<std::pair<std::string, int>, Counted> counted_;
    std::size_t recordLimit_ = 0;
    // Session ids handed out so far: each id differs from every earlier one
    // (the count of grants kept would repeat once ended ones are forgotten).
    std::uint32_t sessionIds_ = 0;
    // Bound and never listening, so that connects to its port are refused;
    // -1 when no stream is refused.
    int refusingSocket_ = -1;
    // The granted sessions and the conference each joined, until each ends.
    std::vector<std::pair<MediaServerSession*, std::string>> joined_;
    // Sharing: the sharer of each conference, the sessions that joined a
    // sharing, the streams 5 that are up, and what waits for the others.
    std::map<std::string, std::string> sharers_;
    std::set<std::string> viewers_;
    std::map<std::string, MediaStreamSession*> dataStreams_;
    std::map<std::string, Held> held_;
    std::vector<std::string> reports_;
    // The bridged session and its host's connection.
    std::string bridged_;
    std::unique_ptr<StreamBridge> bridge_;
    std::uint16_t bridgePort_ = 0;
};

}  // namespace testbed
