#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CallWatch.h"
#include "TraceSink.h"
#include "UdpPeer.h"
#include "h323/G7231Capability.h"
#include "h323/H263Capability.h"
#include "h323/H323Connection.h"
#include "h323/RTPFrame.h"
#include "testbed/h323peer/H323Peer.h"

namespace h323::testing {

// The flow-control restrictions a connection was handed, with their channels,
// and how often it was asked to prepare its capabilities.
struct FlowControlLog {
    std::mutex lock;
    std::vector<std::pair<H323Channel*, long>> calls;
    int prepared = 0;
};

// A watched connection that logs its flow-control hook before the base hands
// the restriction on, and its preparing of the capabilities.
class FlowWatchedConnection : public WatchedConnection {
public:
    FlowWatchedConnection(H323EndPoint& endpoint, std::uint32_t callReference, CallLog& log, FlowControlLog& flow)
        : WatchedConnection(endpoint, callReference, log), flow_(flow)
    {
    }
    void OnLogicalChannelFlowControl(H323Channel* channel, long bitRateRestriction) override
    {
        {
            std::lock_guard guard(flow_.lock);
            flow_.calls.emplace_back(channel, bitRateRestriction);
        }
        WatchedConnection::OnLogicalChannelFlowControl(channel, bitRateRestriction);
    }
    void OnPrepareLocalCapabilities() override
    {
        std::lock_guard guard(flow_.lock);
        ++flow_.prepared;
    }

private:
    FlowControlLog& flow_;
};

// An endpoint with the relay's table (G.723.1 for audio, H.263 for video, in
// two alternative sets of one descriptor) that keeps the media packets its
// receive channels hand it, by session.
class RelayLikeEndPoint : public WatchedEndPoint {
public:
    RelayLikeEndPoint()
    {
        capabilities.SetCapability(0, 0, new G7231Capability(1, false));
        capabilities.SetCapability(0, 1, new H263Capability(0, 1, 0, 850));
    }
    H323Connection* CreateConnection(std::uint32_t callReference, void*, H323Transport*, H323SignalPDU*) override
    {
        return new FlowWatchedConnection(*this, callReference, log, flow);
    }
    void OnVoicePacket(H323Connection&, H323Channel&, rtp::RTPFrame& frame) override { Keep(1, frame); }
    void OnVideoPacket(H323Connection&, H323Channel&, rtp::RTPFrame& frame) override { Keep(2, frame); }
    // Returns once n packets of the session have arrived.
    std::vector<std::vector<std::uint8_t>> WaitForMedia(unsigned session, std::size_t n)
    {
        std::unique_lock guard(mediaLock_);
        arrived_.wait(guard, [&] { return media_[session].size() >= n; });
        return media_[session];
    }

    FlowControlLog flow;

private:
    void Keep(unsigned session, const rtp::RTPFrame& frame)
    {
        std::lock_guard guard(mediaLock_);
        media_[session].emplace_back(frame.bytes, frame.bytes + frame.PacketSize());
        arrived_.notify_all();
    }

    std::mutex mediaLock_;
    std::condition_variable arrived_;
    std::vector<std::vector<std::uint8_t>> media_[3];
};

// Gives both sides RTP ports of their own, in free ranges.
inline void GiveRtpPorts(H323EndPoint& endpoint, testbed::H323Peer& peer)
{
    const std::uint16_t ours = UdpPeer::FreeBase();
    const std::uint16_t theirs = UdpPeer::FreeBase();
    ASSERT_NE(ours, 0);
    ASSERT_NE(theirs, 0);
    endpoint.rtpPortBase = ours;
    endpoint.rtpPortMaximum = ours + 6u;
    peer.rtpPortBase = theirs;
    peer.rtpPortMaximum = theirs + 6u;
}

// A call with media to the peer double on loopback: both sides have the relay's
// table and RTP ports of their own. Start places the call; the scenario and
// the endpoint's switches may be set before.
class MediaCall : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (connection != nullptr) {
            endpoint.ClearCall(token, eEndedByLocalUser);
            EXPECT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == 1; }));
        }
        peer.reset();
    }

    void Start()
    {
        scenario.capabilities = &endpoint.capabilities;
        peer = std::make_unique<testbed::H323Peer>(scenario);
        ASSERT_NE(peer->Port(), 0u);
        GiveRtpPorts(endpoint, *peer);
        connection = endpoint.MakeCall(ctl::String(peer->Address()), token);
        ASSERT_NE(connection, nullptr);
    }
    bool WaitEstablished()
    {
        return endpoint.log.WaitUntil([&] { return endpoint.log.established == 1; });
    }
    // Waits until the trace has been posted that often.
    void WaitFor(const std::string& trace, std::size_t times = 1) { sink.WaitFor(trace, times); }
    // Trace lines that begin with the text.
    std::size_t CountStarting(const std::string& start) const
    {
        std::size_t count = 0;
        for (const std::string& trace : sink.Traces())
            count += trace.rfind(start, 0) == 0 ? 1 : 0;
        return count;
    }

    TraceSink sink;
    RelayLikeEndPoint endpoint;
    testbed::H323PeerScenario scenario;
    std::unique_ptr<testbed::H323Peer> peer;
    H323Connection* connection = nullptr;
    ctl::String token;
};

}  // namespace h323::testing
