#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testbed {

// How the media-server double answers, and where it fails on purpose.
struct MediaServerScenario {
    // Where in the conversation a silent or closing server stops.
    enum class Stage {
        Never,
        InitialConnect,  // on InitialConnectRQ
        Session,         // on SessionRQ
    };

    // SessionRS: the media session, and the streams' TCP ports in the order
    // VOICE.IN, VOICE.OUT, VOICET.IN, VOICET.OUT, VIDEO.IN, VIDEO.OUT,
    // VIDEOT.IN, VIDEOT.OUT, DATA, DATAT.
    std::string sessionId = "5E551011-0000-4000-8000-00000000000A";
    std::string name = "Zarno Media Server";
    std::uint32_t capabilities = 3;
    std::array<std::uint32_t, 10> ports = {7001, 7002, 7011, 7012, 7003, 7004, 7013, 7014, 7005, 7015};
    bool crypt = true;

    // Switches.
    bool rejectInitial = false;     // InitialConnectRJ in place of InitialConnectRS
    bool rejectSession = false;     // SessionRJ in place of SessionRS
    std::string omitKey;            // a key left out of InitialConnectRS or SessionRS
    bool foreignKey = false;        // APP.SK wrapped for another public key
    Stage silentAt = Stage::Never;  // answers nothing from there on
    // Called on the double's thread when a SessionRQ has come, before it is
    // answered: a test changes what the client does from the answer on, with
    // the set-up before it left as it was.
    std::function<void()> onSessionRequest;
    Stage closeAt = Stage::Never;   // closes the connection there
    bool garbledSession = false;    // SessionRS with a body that does not decipher
    // Not negative: GlimraStartRS or GlimraStopRS with SUCCESS 0 and this ERR.NUM.
    int startError = -1;
    int stopError = -1;

    // Streams: the double listens on ten ports of its own and sends those in
    // SessionRS in place of the ports above (direct ones plainly, the tunnel
    // ones as channels of a tunnel like the control connection's).
    bool streams = true;
    // Stream keys of a block cipher (3DES, Enhanced provider only): a payload
    // that is not whole blocks fails to decipher.
    bool blockCipherStreams = false;
    // A stream key ("VOICE.IN.SK" ...) sent as bytes that import as no key.
    std::string badKey;
    // Not 0: the double closes this stream of every session once that stream
    // has brought closeStreamAfter frames (a stream lost mid-call).
    int closeStream = 0;
    std::uint32_t closeStreamAfter = 0;
    // Frames a session sends on stream 2 and 4 go out on stream 1 and 3 of
    // every other session of its conference.
    bool relay = false;

    // Sharing, always on: a stream-5 payload of the conference's sharer (the
    // session whose GlimraStartRQ was granted) goes to each session that
    // joined (GlimraJoinRQ), one of a joined session to the sharer. A payload
    // for a session whose stream 5 is not up yet is held until it is, at most
    // this many bytes a session: past that the held bytes are dropped, the
    // session gets no more (its byte stream has a hole), and the double says
    // so in its reports.
    std::size_t holdLimit = 1u << 20;

    // The stream 5 of the first session granted, bridged to a plain TCP
    // connection of a sharing test host: payloads from the stream are written
    // to it, bytes read from it go to the stream as payloads (held as above).
    enum class Bridge {
        None,
        Listen,   // the double listens on a loopback port of its own (BridgePort) for the host
        Connect,  // the double connects to bridgePort once the session joins a sharing (GlimraJoinRQ);
                  // when the host ends that connection, the double closes the session's stream 5
    };
    Bridge bridge = Bridge::None;
    std::uint16_t bridgePort = 0;
    // Streams (1 to 5) whose direct ports SessionRS names as a port where
    // nothing listens: the client's connects to them are refused.
    std::vector<int> refusedStreams;
};

}  // namespace testbed
