#pragma once

#include <array>
#include <cstdint>
#include <string>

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
    // Frames a session sends on stream 2, 4 and 5 go out on stream 1, 3 and 5
    // of every other session of its conference.
    bool relay = false;
};

}  // namespace testbed
