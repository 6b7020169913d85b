#pragma once

#include <cstdio>
#include <string>

#include "h323/H245Negotiator.h"
#include "h323/H323Connection.h"
#include "h323/H323EndPoint.h"
#include "h323/H323Guid.h"
#include "h323/RTP_UDP.h"

namespace h323::testing {

// The first numbers a call draws from the stack's source, the way the call
// draws them: the synchronisation source and first sequence number of an RTP
// session, a master/slave determination number and the random half of a
// globally unique identifier, as one line of text.
inline std::string FirstDraws()
{
    // The identifier first: a later one made within the same time stamp as
    // the connection's own would step the clock sequence (bytes 8 and 9) by
    // how fast the machine runs, not by the source.
    const H323Guid guid;
    const rtp::RTP_UDP session(1);
    H323EndPoint endpoint;
    H323Connection connection(endpoint, 1, false, false);
    char text[80];
    int length = std::snprintf(text, sizeof text, "%08x %04x %08x", session.GetLocalSsrc(), session.GetSendSequence(),
                               connection.GetMasterSlaveDetermination().GetDeterminationNumber());
    for (unsigned index = 8; index < 16; ++index)
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), " %02x", guid.data[index]);
    return text;
}

}  // namespace h323::testing
