#pragma once

#include <cstdint>
#include <string>

#include "testbed/h323peer/H323PeerScenario.h"

namespace testbed {

// How the conferencing double answers and what media it sends.
struct ConferencingScenario {
    // The media of a call: voice on RTP session 1, video on session 2.
    struct Medium {
        // Between two packets of a transmit channel; 0 sends none on a timer
        // (Send still sends one).
        std::uint32_t intervalMs = 0;
        // Payload bytes of a packet, at least the 12 that carry its number and
        // send time.
        std::uint32_t payloadBytes = 0;
        // Above 0: a transmit channel sends this many packets on its timer,
        // then falls quiet (a call whose traffic is known and ends).
        std::uint32_t packets = 0;
    };

    std::string address = "127.0.0.1";
    std::uint32_t port = 0;  // 0 picks a free one
    // Answer, fast start and tunnelling, as the H.323 peer double takes them.
    H323PeerScenario call;
    // Above 0: the double clears the call that long after it is established.
    std::uint32_t hangUpAfterMs = 0;
    // The timed packets wait for StartSending (a test starts them once the
    // whole media path is up).
    bool waitToSend = false;
    // Every packet sent and received goes into the record (Record,
    // WriteRecord); a long-running double that writes no record keeps only
    // its counts, so that it does not grow with every packet.
    bool keepRecord = true;
    Medium voice{30, 24};
    Medium video{100, 1000};
};

}  // namespace testbed
