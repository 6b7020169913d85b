#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ctl/Map.h"
#include "ctl/String.h"
#include "ctl/Vector.h"
#include "h323/RTPFrame.h"
#include "h323/RTP_JitterBuffer.h"

namespace ctl {
class Event;
}

namespace rtp {

class RTP_Session;

enum PacketStatus { PacketProcess = 0, PacketIgnore = 1, PacketAbort = 2 };

// Told after every statistics period of a session.
class RTP_UserData {
public:
    virtual ~RTP_UserData() = default;
    virtual void OnTxStatistics(const RTP_Session& session) = 0;
    virtual void OnRxStatistics(const RTP_Session& session) = 0;
};

// Told by a session's reader when the datagrams that arrived together with the
// last frame it returned have all been read, before it takes more or waits.
class RTP_ReadPause {
public:
    virtual void OnReadPause() = 0;

protected:
    ~RTP_ReadPause() = default;
};

// One media stream of a call in both directions (session 1 audio, 2 video),
// independent of how its packets travel. Every sent data frame gets the
// session's own sequence number and source; a source description goes before
// the first, a sender report after each period of counted frames. Received
// frames are checked (version, source, sequence modulo 2^16), counted as RFC
// 3550 appendix A counts them, and reported in receiver reports.
//
// The send path and the receive path run on different threads: one lock guards
// the session's counters; reads and writes of the transport run outside it.
class RTP_Session {
public:
    struct SenderInfo {
        std::uint32_t source = 0;
        std::uint32_t unixSeconds = 0;
        std::uint32_t microseconds = 0;
        std::uint32_t rtpTimestamp = 0;
        std::uint32_t packetCount = 0;
        std::uint32_t octetCount = 0;
        void PrintOn(ctl::String& text) const;
    };
    struct ReceiverReport {
        std::uint32_t source = 0;
        std::uint32_t fractionLost = 0;
        std::uint32_t cumulativeLost = 0;
        std::uint32_t highestSequence = 0;
        std::uint32_t jitter = 0;
        std::uint32_t lsr = 0;
        std::uint32_t dlsrMs = 0;
        void PrintOn(ctl::String& text) const;
    };
    struct SourceDescription {
        std::uint32_t source = 0;
        ctl::Map<int, ctl::String> items;
        void PrintOn(ctl::String& text) const;
    };
    using ReceiverReportArray = ctl::Vector<ReceiverReport*>;
    using SourceDescriptionArray = ctl::Vector<SourceDescription*>;

    // How long the locked source must be silent before another one takes over.
    static constexpr std::uint32_t SourceTakeOverMs = 2000;

    RTP_Session(std::uint32_t sessionID, std::unique_ptr<RTP_UserData> userData = nullptr);
    virtual ~RTP_Session();
    RTP_Session(const RTP_Session&) = delete;
    RTP_Session& operator=(const RTP_Session&) = delete;

    virtual void OnRxSenderReport(const SenderInfo& sender, const ReceiverReportArray& reports);
    virtual void OnRxReceiverReport(std::uint32_t source, const ReceiverReportArray& reports);
    virtual void OnRxSourceDescription(const SourceDescriptionArray& descriptions);
    virtual void OnRxGoodbye(const std::uint32_t* sources, std::uint32_t count, const ctl::String& reason);
    virtual void OnRxApplDefined(const ctl::String& name, std::uint32_t subtype, std::uint32_t source,
                                 const std::uint8_t* data, std::uint32_t size);

    virtual bool ReadData(RTPFrame& frame) = 0;
    // ReadData for one reader of a session that several channels use in turn:
    // it also returns false once the reader's own stop event is set, and
    // leaves the session's shutdown alone for the readers that come after.
    // A session that cannot wait on the event only looks at it before reading.
    // With a pause, the reader is told each time the datagrams read together
    // are used up (see MoreDataWaiting).
    virtual bool ReadDataUntil(RTPFrame& frame, ctl::Event& stop, RTP_ReadPause* pause = nullptr);
    // After a read: datagrams that arrived together with the frame returned
    // wait to be read, so that the next read returns without waiting for the
    // network (unless all of them are dropped). False where the session reads
    // one datagram at a time.
    virtual bool MoreDataWaiting() { return false; }
    virtual void Close(bool reading) = 0;
    virtual bool WriteData(RTPFrame& frame) = 0;
    // The frames in order, as WriteData would write them one by one; a
    // session may send them together. False when any of them failed.
    virtual bool WriteDataBatch(RTPFrame* const* frames, std::size_t count);
    virtual bool WriteControl(RTCPFrame& frame) = 0;

    // Numbers the frame about to be sent and sends the control packets due.
    virtual PacketStatus SendReceiveStatus(RTPFrame& frame);
    // Checks and counts a received frame (its payload size set).
    virtual PacketStatus OnReceiveData(RTPFrame& frame);
    // Reads the first packet of a received control datagram (the frame's block
    // holds the datagram) and hands it to its handler; nothing past the packet
    // or the block is read.
    virtual PacketStatus OnReceiveControl(RTCPFrame& frame);

    // Report blocks from the body offset on, as far as the body holds them.
    static void BuildReceiverReports(const RTCPFrame& frame, std::uint32_t body, std::uint32_t offset,
                                     std::uint32_t count, ReceiverReportArray& reports);

    void SetUserData(std::unique_ptr<RTP_UserData> userData);
    RTP_UserData* GetUserData() const { return userData_.get(); }
    std::uint32_t GetSessionID() const { return sessionID_; }
    std::uint32_t GetLocalSsrc() const { return localSsrc_; }
    // The sequence number the next sent frame gets; read it before sending starts.
    std::uint16_t GetSendSequence() const { return sendSequence_; }
    std::uint32_t GetRemoteSsrc() const;
    std::uint32_t GetPacketsSent() const;
    std::uint32_t GetPacketsReceived() const;
    std::uint32_t GetPacketsLost() const;
    std::uint32_t GetPacketsOutOfOrder() const;
    std::uint32_t GetPacketsTooLate() const;
    // 0 removes the jitter buffer; otherwise the buffer takes the delay (in
    // timestamp units), made first when there is none (out-of-order frames are
    // then kept for it).
    void SetJitterBufferSize(std::uint32_t delay);
    RTP_JitterBuffer* GetJitterBuffer() const;
    std::uint32_t GetJitterLevel() const;

    std::uint32_t referenceCount = 1;

protected:
    // The host part of the CNAME.
    virtual ctl::String LocalHostName() const;
    // Whether datagrams from a second host are dropped.
    bool DropOtherSources() const { return dropOtherSources_; }

private:
    // Fills the block from the receive statistics (RFC 3550 A.3, A.8).
    void SetReceiverReport(RTCPFrame::ReportBlock block);
    // The first frame of a source: the receive statistics start from it.
    void StartReception(const RTPFrame& frame, std::uint32_t now);
    std::uint32_t ArrivalUnits(std::uint32_t now) const;
    // The jitter buffer's count, with the lock held.
    std::uint32_t PacketsTooLate() const;
    void CountReceived(const RTPFrame& frame, std::uint32_t now);
    void CountReceiveTime(const RTPFrame& frame, std::uint32_t now);
    PacketStatus EndReceivePeriod(std::unique_ptr<RTCPFrame>& report);

    mutable std::mutex lock_;
    std::unique_ptr<RTP_UserData> userData_;
    std::uint32_t sessionID_;
    std::uint32_t localSsrc_;
    bool dropOutOfOrder_ = true;
    bool dropOtherSources_ = true;
    std::uint32_t remoteSsrc_ = 0;
    std::uint32_t sendReportInterval_ = 100;
    std::uint32_t receiveReportInterval_ = 100;
    std::uint16_t sendSequence_;
    std::uint16_t expectedSequence_ = 0;
    std::uint32_t lastSendTime_ = 0;
    std::uint32_t lastReceiveTime_ = 0;
    std::uint32_t outOfOrderRun_ = 0;
    std::uint32_t packetsSent_ = 0;
    std::uint32_t octetsSent_ = 0;
    std::uint32_t packetsReceived_ = 0;
    std::uint32_t octetsReceived_ = 0;
    std::uint32_t packetsLost_ = 0;
    std::uint32_t packetsOutOfOrder_ = 0;
    std::uint32_t averageSendTime_ = 0, maximumSendTime_ = 0, minimumSendTime_ = 0;
    std::uint32_t averageReceiveTime_ = 0, maximumReceiveTime_ = 0, minimumReceiveTime_ = 0;
    std::uint32_t sendTimeCount_ = 0, sendTimeSum_ = 0, sendTimeMax_ = 0, sendTimeMin_ = 0xFFFFFFFF;
    std::uint32_t receiveTimeCount_ = 0, receiveTimeSum_ = 0, receiveTimeMax_ = 0, receiveTimeMin_ = 0xFFFFFFFF;

    // RFC 3550 A.1 and A.3: the extended numbers of the current source.
    std::uint32_t baseSequence_ = 0;
    std::uint32_t extendedExpected_ = 0;  // the next extended sequence number expected
    std::uint32_t expectedPrior_ = 0;
    std::uint32_t receivedPrior_ = 0;
    std::uint32_t receivedFromSource_ = 0;
    // RFC 3550 A.8: jitter in timestamp units times 16, and the last transit.
    std::uint32_t jitter_ = 0;
    std::int32_t lastTransit_ = 0;
    bool haveTransit_ = false;
    std::unique_ptr<RTP_JitterBuffer> jitterBuffer_;
};

}  // namespace rtp

// The sessions of one call, shared by the logical channels of one session id.
class RTP_SessionManager {
public:
    RTP_SessionManager() = default;
    ~RTP_SessionManager();
    RTP_SessionManager(const RTP_SessionManager&) = delete;
    RTP_SessionManager& operator=(const RTP_SessionManager&) = delete;

    // The session of that id with one user more; null when there is none.
    rtp::RTP_Session* UseSession(std::uint32_t sessionID);
    // Takes over a new session (one user).
    void AddSession(std::unique_ptr<rtp::RTP_Session> session);
    // One user less; the session goes with its last user.
    void ReleaseSession(std::uint32_t sessionID);

private:
    std::mutex lock_;
    ctl::Vector<rtp::RTP_Session*> sessions_;
};
