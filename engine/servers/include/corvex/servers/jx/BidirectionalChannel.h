#pragma once

#include "corvex/jobs/NetworkConnection.h"

// A connection that talks both ways with a server over a socket it makes when
// it connects: the base of the JX channels and of the queue-server channel.
class BidirectionalChannel : public corvex::NetworkConnection {
public:
    BidirectionalChannel() : corvex::NetworkConnection(nullptr) {}
};
