#pragma once

#include <cstdint>

#include "ctl/CriticalSection.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "ctl/Vector.h"

namespace h323 {

// The root object of the call stack: its settings, with the defaults every
// connection and transport reads. The calls themselves, the capability table
// and the hooks of a call's life join it with the connection.
class H323EndPoint {
public:
    // Starts the socket library for the stack.
    H323EndPoint();
    virtual ~H323EndPoint();
    H323EndPoint(const H323EndPoint&) = delete;
    H323EndPoint& operator=(const H323EndPoint&) = delete;

    // Lets the endpoint change the local IPv4 address (4 octets, network order)
    // a transport is about to put into a PDU for the peer at remoteIP. The base
    // leaves it as it is.
    virtual void AdjustLocalAddress(ctl::MemoryBuffer& localIP, const ctl::MemoryBuffer& remoteIP);

    // Time-outs in ms.
    std::uint32_t signallingCallTimeout = 60000;
    std::uint32_t masterSlaveTimeout = 30000;
    std::uint32_t capabilityExchangeTimeout = 30000;
    std::uint32_t logicalChannelTimeout = 30000;
    std::uint32_t requestModeTimeout = 30000;
    std::uint32_t roundTripDelayTimeout = 10000;
    std::uint32_t controlReadTimeout = 60000;
    std::uint32_t spareTimeouts[2] = {5000, 3000};

    // The local alias names; the first names the local party.
    ctl::Vector<ctl::String> aliasNames;
    // Guards the connection lists.
    ctl::CriticalSection lock;

    // H.225.0 endpoint type selector, also the terminal type of master/slave
    // determination.
    std::uint32_t endpointKind = 70;
    // ms, advertised as the maximum audio delay jitter.
    std::int32_t maximumAudioJitter = 60;
    // Units of 100 bit/s.
    std::uint32_t initialBandwidth = 100000;
    bool clearOnRoundTripFailure = false;

    // UDP port range of RTP sessions.
    std::uint32_t rtpPortBase = 5000;
    std::uint32_t rtpPortMaximum = 6000;
    // TCP port range of the H.245 listener; a base of 0 lets the system choose.
    std::uint32_t tcpPortBase = 0;
    std::uint32_t tcpPortMaximum = 0;
    std::int32_t rtpTypeOfService = 0xB0;
    std::uint32_t masterSlaveRetryLimit = 10;
    std::uint32_t spareCounters[2] = {2, 2};

    bool autoStartReceiveVideo = true;
    bool autoStartTransmitVideo = true;
    // H.221 non-standard vendor identity.
    std::uint8_t t35CountryCode = 181;
    std::uint8_t t35Extension = 0;
    std::uint32_t manufacturerCode = 0;
};

}  // namespace h323
