#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace h323 {
class H323Capabilities;
class H323Connection;
class H323SignalPDU;
}

namespace testbed {

// How the H.323 peer double answers a call.
struct H323PeerScenario {
    enum class Answer {
        Now,            // Connect at once
        RingThenAnswer, // Alerting; Connect when the test calls Answer
        Deny,           // Release Complete with cause 21
        Never           // Alerting, then nothing
    };
    Answer answer = Answer::Now;
    // H.245 tunnelled in the signalling; without it on a channel of its own,
    // whose listening address the peer's Connect carries.
    bool tunnelling = true;
    bool fastStart = true;
    // When off, the peer's connection never answers an openLogicalChannel.
    bool answerOpens = true;
    // The capabilities the peer offers: its endpoint's own table when null, else
    // a copy of this one (the relay endpoint's table, so that both sides agree).
    // Only read while the peer is being constructed.
    const h323::H323Capabilities* capabilities = nullptr;
    // Scripted mode: when not empty, the peer answers a Setup with these
    // messages in order, each built by the test for the answering connection
    // and written as it is (the tunnelling flag added), then reads on without
    // answering otherwise.
    using Step = std::function<void(h323::H323SignalPDU& pdu, const h323::H323Connection& connection)>;
    std::vector<Step> script;
    // How many calls, the first ones, follow the script; the later ones are
    // answered as `answer` says (a transferred call that the script's call
    // brought about).
    std::size_t scriptedCalls = SIZE_MAX;
};

}  // namespace testbed
