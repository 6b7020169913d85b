#pragma once

#include "platform/conferencing/Endpoint.h"

namespace conferencing {

// The endpoint of a computer without the suite's H.323 endpoint: ready at once,
// it never rings, so a conference has no local media.
class SilentEndpoint : public Endpoint {
public:
    void Start(EndpointEvents& events) override { events.OnReady(true); }
    void Stop() override {}
    void Accept(int) override {}
    void Reject(int) override {}
    void SetVolume(int, int) override {}
    void SetPaused(int, bool) override {}
    void SetImageQuality(int, int) override {}
};

}  // namespace conferencing
