#pragma once

#include "ctl/Thread.h"

namespace h323 {

class H323Connection;
class H323Transport;

// Carries a call's H.245 control channel: waits for the peer's connection on a
// listening transport (at once for a connected one), then runs the control read
// loop. It is one of the connection's threads, so the connection outlives it;
// the object deletes itself when Run returns.
class H245TransportThread : public ctl::Thread {
public:
    // Starts at once.
    H245TransportThread(H323Connection& connection, H323Transport& transport);

protected:
    void Run() override;

private:
    H323Connection& connection_;
    H323Transport& transport_;
};

}  // namespace h323
