#pragma once

#include "jobs/NetworkConnection.h"

// A connection that talks both ways with a server over a socket it makes when
// it connects: the base of the JX channels and of the queue-server channel.
class BidirectionalChannel : public NetworkConnection {
public:
    BidirectionalChannel() : NetworkConnection(nullptr) {}
};
