#pragma once

#include <cstdint>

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
    bool tunnelling = true;
    bool fastStart = true;
};

}  // namespace testbed
