#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "CallWatch.h"
#include "TraceSink.h"
#include "UdpPeer.h"
#include "h323/G7231Capability.h"
#include "h323/H263Capability.h"
#include "h323/RTPChannel.h"
#include "h323/RTPFrame.h"
#include "h323/RTP_UDP.h"
#include "testbed/h323peer/H323Peer.h"

namespace h323::testing {

// An endpoint that keeps the voice packets its receive channels hand it and
// the buffer size of each audio device it attaches.
class MediaEndPoint : public WatchedEndPoint {
public:
    void OnVoicePacket(H323Connection& connection, H323Channel& channel, rtp::RTPFrame& frame) override
    {
        H323EndPoint::OnVoicePacket(connection, channel, frame);
        std::lock_guard guard(lock_);
        voice_.emplace_back(frame.bytes, frame.bytes + frame.PacketSize());
        arrived_.notify_all();
    }
    bool AttachAudioDevice(H323Connection& connection, bool isEncoding, std::uint32_t bufferSize,
                           H323AudioCodec& codec) override
    {
        {
            std::lock_guard guard(lock_);
            audioBufferSizes.push_back(bufferSize);
        }
        return H323EndPoint::AttachAudioDevice(connection, isEncoding, bufferSize, codec);
    }
    // Returns once n voice packets have arrived.
    std::vector<std::vector<std::uint8_t>> WaitForVoice(std::size_t n)
    {
        std::unique_lock guard(lock_);
        arrived_.wait(guard, [&] { return voice_.size() >= n; });
        return voice_;
    }

    std::vector<std::uint32_t> audioBufferSizes;

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<std::vector<std::uint8_t>> voice_;
};

// A call to the peer double on loopback that has reached Connect, with the
// relay's two capabilities for channels on its connection. The call's RTP
// sessions bind in a free range of their own.
class ChannelCall : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(peer.Port(), 0u);
        const std::uint16_t base = UdpPeer::FreeBase();
        ASSERT_NE(base, 0);
        endpoint.rtpPortBase = base;
        endpoint.rtpPortMaximum = base + 6u;
        connection = endpoint.MakeCall(ctl::String(peer.Address()), token);
        ASSERT_NE(connection, nullptr);
        ASSERT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.connects == 1; }));
    }
    void TearDown() override
    {
        if (connection == nullptr)
            return;
        endpoint.ClearCall(token, eEndedByLocalUser);
        EXPECT_TRUE(endpoint.log.WaitUntil([&] { return endpoint.log.deleted == 1; }));
    }

    // A channel this side opens for the capability, on its default session.
    std::unique_ptr<RTPChannel> MakeChannel(H323Capability& capability, H323Channel::Directions direction)
    {
        std::unique_ptr<H323Channel> channel =
            capability.CreateChannel(*connection, direction, capability.GetDefaultSessionID(), nullptr);
        return std::unique_ptr<RTPChannel>(dynamic_cast<RTPChannel*>(channel.release()));
    }
    static rtp::RTP_UDP& Session(const RTPChannel& channel) { return dynamic_cast<rtp::RTP_UDP&>(channel.GetSession()); }

    TraceSink sink;
    testbed::H323Peer peer{testbed::H323PeerScenario{}};
    MediaEndPoint endpoint;
    H323Connection* connection = nullptr;
    ctl::String token;
    G7231Capability audio{1, false};
    H263Capability video{0, 1, 0, 850};
};

}  // namespace h323::testing
