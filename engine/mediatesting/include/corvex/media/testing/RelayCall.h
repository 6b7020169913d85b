#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corvex/media/testing/LogLines.h"
#include "corvex/media/testing/PatientAnswers.h"
#include "ctl/SecurityCodec.h"
#include "h323/G7231Capability.h"
#include "h323/H263Capability.h"
#include "corvex/log/LogGroups.h"
#include "corvex/media/EndPoint.h"
#include "corvex/media/MediaControl.h"
#include "corvex/media/MediaExchange.h"
#include "testbed/h323peer/H323Peer.h"
#include "testbed/h323peer/RtpPorts.h"
#include "testbed/media/MediaServerDouble.h"

namespace media_testing {

using Bytes = std::vector<std::uint8_t>;

// RTP ports of this process's own for one side of a call: ports that another
// program (an engine, a conferencing double) has just left may still receive
// its late media.
inline void UseOwnRtpPorts(h323::H323EndPoint& side)
{
    const std::uint16_t base = testbed::ReserveRtpPorts();
    ASSERT_NE(base, 0u);
    side.rtpPortBase = base;
    side.rtpPortMaximum = base + 6u;
}

// One conference's relay on loopback: the media double, the engine's media
// control and exchange with the relay endpoint, and the H.323 peer double as
// the conferencing application, offering what the relay offers.
struct RelayCall {
    explicit RelayCall(const char* conferenceText) { conference.FromString(conferenceText); }
    ~RelayCall() { Stop(); }

    // Grants the session on the double, places the call and waits until the
    // streams of the media are open, but for the number of those that must
    // not open.
    void Start(testbed::MediaServerDouble& server, bool voice, bool video, bool data, bool fastStart = true,
               std::size_t closed = 0, std::uint16_t tunnel = 0)
    {
        peerCapabilities.SetCapability(0, 0, new h323::G7231Capability(1, false));
        peerCapabilities.SetCapability(0, 1, new h323::H263Capability(0, 1, 0, 850));
        testbed::H323PeerScenario scenario;
        scenario.capabilities = &peerCapabilities;
        scenario.fastStart = fastStart;
        peer = std::make_unique<testbed::H323Peer>(scenario);
        ASSERT_NE(peer->Port(), 0u);
        UseOwnRtpPorts(*peer);
        StartTo(server, peer->Address(), voice, video, data, closed, tunnel);
    }
    // The same with the conferencing application at the address given.
    void StartTo(testbed::MediaServerDouble& server, const std::string& address, bool voice, bool video, bool data,
                 std::size_t closed = 0, std::uint16_t tunnel = 0)
    {
        auto made = std::make_unique<EndPoint>();
        UseOwnRtpPorts(*made);
        relay = made.get();
        exchange = std::make_unique<MediaExchange>(std::move(made));
        control = std::make_unique<MediaControl>(nullptr, exchange.get());
        const std::size_t before = server.Hellos().size();
        const std::size_t streams = (voice ? 2 : 0) + (video ? 2 : 0) + (data ? 1 : 0) - closed;
        // Through a tunnel the double listens on the tunnel's port, and the
        // streams go through the tunnel as well.
        control->Connect(ctl::String(address), "127.0.0.1", tunnel != 0, tunnel, tunnel ? 0 : server.Port(),
                         tunnel ? server.Port() : 0, conference, voice, video, data, tunnel != 0);
        ASSERT_TRUE(server.WaitUntil(
            [&](testbed::MediaServerDouble& s) { return s.Hellos().size() >= before + streams; }));
    }
    // Ends the conference as the engine does, then the relay and the peer.
    void Stop()
    {
        control.reset();
        exchange.reset();
        relay = nullptr;
        peer.reset();
    }

    PatientAnswers patience;
    ctl::GlobalUniqueId conference;
    h323::H323Capabilities peerCapabilities;
    std::unique_ptr<testbed::H323Peer> peer;
    EndPoint* relay = nullptr;
    std::unique_ptr<MediaExchange> exchange;
    std::unique_ptr<MediaControl> control;
};

inline void OpenCodecAndLogs()
{
    ctl::SecurityCodec::Initialize(1);
    ASSERT_NE(ctl::SecurityCodec::AvailableProviders(), 0u);
    corvex::LogGroups::Set(8, true);
    corvex::LogGroups::Set(10, true);
}

// An RTP packet of version 2, payload type 4, with cc contributing sources
// and n payload bytes.
inline Bytes Rtp(unsigned cc, std::size_t n)
{
    Bytes packet(12 + 4 * cc + n, 0x5A);
    packet[0] = static_cast<std::uint8_t>(0x80 | cc);
    packet[1] = 4;
    return packet;
}

// The frame of the acceptance case, its length field first: RTP version 2,
// payload type 4, sequence 10, timestamp 1000, SSRC 0x11223344, four bytes.
inline const Bytes ExampleFrame = {0x12, 0x00, 0x80, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x03,
                                   0xE8, 0x11, 0x22, 0x33, 0x44, 0xDE, 0xAD, 0xBE, 0xEF};
inline const Bytes Example(ExampleFrame.begin() + 2, ExampleFrame.end());

}  // namespace media_testing
