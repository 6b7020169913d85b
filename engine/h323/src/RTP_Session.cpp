/*
 * Keeps the books of RTP sessions, speaks their RTCP side, and shares sessions by ID through a
 * reference-counted list. Outgoing frames pass SendReceiveStatus, which numbers and counts them;
 * incoming ones pass OnReceiveData, which checks source and sequence before counting. After enough
 * measured intervals either path publishes statistics, tells the user data object and sends a
 * report if one is due. Arriving control packets are decoded by OnReceiveControl, which calls the
 * matching OnRx handler. Both directions share their counters under lock_, while callbacks and
 * control writes are made after it is released.
 */
#include "h323/RTP_Session.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "ctl/Event.h"
#include "ctl/Network.h"
#include "ctl/SynchronizationObject.h"
#include "h323/StackClock.h"
#include "h323/StackRandom.h"
#include "h323trace/Trace.h"

namespace rtp {

namespace {

constexpr std::uint32_t ControlFrameSize = 2048;
// The run must exceed this, so it is the eleventh late frame in a row that makes OnReceiveData
// follow the new numbering.
constexpr std::uint32_t OutOfOrderLimit = 10;
// 1601 to 1900 in seconds, and 1900 to 1970.
constexpr std::uint64_t NtpFromFileTimeSeconds = 9435484800ULL;
constexpr std::uint32_t NtpToUnixSeconds = 2208988800U;
// Indexed by SDES item type, so the order matters: 1 is CNAME and 6 is TOOL, the two items that
// SendReceiveStatus sends.
constexpr const char* ItemNames[] = {"END", "CNAME", "NAME", "EMAIL", "PHONE", "LOC", "TOOL", "NOTE", "PRIV"};

std::uint32_t Now()
{
    return h323::GetStackClock().Milliseconds();
}

void PostText(const ctl::String& text)
{
    h323::PostTrace({text});
}

template <typename... Values>
ctl::String Format(const char* format, Values... values)
{
    ctl::String text;
    text.Format(format, values...);
    return text;
}

// Reads a big-endian number byte by byte, so the address needs no alignment. The casts come before
// the shifts because a byte promotes to int, where a shift by 24 could reach the sign bit.
std::uint32_t Read32(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

}  // namespace

// SSRC and sequence start at random values, as RTP asks. SendReceiveStatus raises sendSequence_
// before using it, so the first frame carries the random value plus one.
RTP_Session::RTP_Session(std::uint32_t sessionID, std::unique_ptr<RTP_UserData> userData)
    : userData_(std::move(userData)),
      sessionID_(sessionID),
      localSsrc_(h323::Random()),
      sendSequence_(static_cast<std::uint16_t>(h323::Random()))
{
}

bool RTP_Session::ReadDataUntil(RTPFrame& frame, ctl::Event& stop, RTP_ReadPause* pause)
{
    // Each read may wait here: nothing read earlier is left waiting with it.
    if (pause)
        pause->OnReadPause();
    // A wait of 0 just polls the event: a stop is seen before the read begins, and ReadData itself
    // is not given the event.
    if (stop.Wait(0) == ctl::WaitObject0)
        return false;
    return ReadData(frame);
}

bool RTP_Session::WriteDataBatch(RTPFrame* const* frames, std::size_t count)
{
    bool all = true;
    // WriteData stands first in the condition so that a failed frame does not keep the later ones
    // from being sent; an empty batch gives true.
    for (std::size_t i = 0; i < count; ++i)
        all = WriteData(*frames[i]) && all;
    return all;
}

RTP_Session::~RTP_Session()
{
    if (packetsSent_ != 0 || packetsReceived_ != 0) {
        ctl::String text = "RTP_Session::~RTP_Session - final statistics:\r\n";
        const std::pair<const char*, std::uint32_t> lines[] = {
            {"\tpacketsSent        = %d\r\n", packetsSent_},
            {"\toctetsSent         = %d\r\n", octetsSent_},
            {"\taverageSendTime    = %d\r\n", averageSendTime_},
            {"\tmaximumSendTime    = %d\r\n", maximumSendTime_},
            {"\tminimumSendTime    = %d\r\n", minimumSendTime_},
            {"\tpacketsReceived    = %d\r\n", packetsReceived_},
            {"\toctetsReceived     = %d\r\n", octetsReceived_},
            {"\tpacketsLost        = %d\r\n", packetsLost_},
            {"\tpacketsTooLate     = %d\r\n", PacketsTooLate()},
            {"\tpacketsOutOfOrder  = %d\r\n", packetsOutOfOrder_},
            {"\taverageReceiveTime = %d\r\n", averageReceiveTime_},
            {"\tmaximumReceiveTime = %d\r\n", maximumReceiveTime_},
            {"\tminimumReceiveTime = %d\r\n", minimumReceiveTime_},
            {"\tjitter             = %d\r\n", jitter_ >> 4},
        };
        for (const auto& [format, value] : lines)
            text += Format(format, static_cast<int>(value));
        PostText(text);
    }
}

void RTP_Session::SetUserData(std::unique_ptr<RTP_UserData> userData)
{
    std::lock_guard guard(lock_);
    userData_ = std::move(userData);
}

ctl::String RTP_Session::LocalHostName() const
{
    ctl::String name;
    ctl::GetComputerName(name);
    return name;
}

void RTP_Session::SetJitterBufferSize(std::uint32_t delay)
{
    std::lock_guard guard(lock_);
    if (delay == 0)
        jitterBuffer_.reset();
    else if (jitterBuffer_)
        jitterBuffer_->SetDelay(delay);
    else {
        // The buffer sorts by timestamp, so frames arriving out of order are still useful and
        // OnReceiveData must let them through.
        dropOutOfOrder_ = false;
        jitterBuffer_ = std::make_unique<RTP_JitterBuffer>(delay);
    }
}

// The session keeps ownership: the pointer is null without a buffer and goes stale after
// SetJitterBufferSize(0).
RTP_JitterBuffer* RTP_Session::GetJitterBuffer() const
{
    std::lock_guard guard(lock_);
    return jitterBuffer_.get();
}

std::uint32_t RTP_Session::GetPacketsTooLate() const
{
    std::lock_guard guard(lock_);
    return PacketsTooLate();
}

// For callers that already hold lock_, such as GetPacketsTooLate and OnReceiveData, and for the
// destructor. The buffer's own lock is taken inside the session's.
std::uint32_t RTP_Session::PacketsTooLate() const
{
    return jitterBuffer_ ? jitterBuffer_->GetPacketsTooLate() : 0;
}

std::uint32_t RTP_Session::GetRemoteSsrc() const
{
    std::lock_guard guard(lock_);
    return remoteSsrc_;
}

std::uint32_t RTP_Session::GetPacketsSent() const
{
    std::lock_guard guard(lock_);
    return packetsSent_;
}

std::uint32_t RTP_Session::GetPacketsReceived() const
{
    std::lock_guard guard(lock_);
    return packetsReceived_;
}

std::uint32_t RTP_Session::GetPacketsLost() const
{
    std::lock_guard guard(lock_);
    return packetsLost_;
}

std::uint32_t RTP_Session::GetPacketsOutOfOrder() const
{
    std::lock_guard guard(lock_);
    return packetsOutOfOrder_;
}

std::uint32_t RTP_Session::GetJitterLevel() const
{
    std::lock_guard guard(lock_);
    return jitter_ >> 4;
}

// Stamps an outgoing frame with number and SSRC, counts it, and sends a sender report when enough
// intervals are gathered. PacketAbort means that a control packet could not be written; after a
// failed report the frame stays counted, unlike after a failed source description.
PacketStatus RTP_Session::SendReceiveStatus(RTPFrame& frame)
{
    const std::uint32_t now = Now();
    bool first = false;
    {
        std::lock_guard guard(lock_);
        first = packetsSent_ == 0;
    }
    if (first) {
        // The source description goes first; when it cannot be sent nothing is
        // counted, so the next frame tries again.
        const ctl::String cname = "Local User@" + LocalHostName();
        PostText("RTP\tRTP_Session::SendReceiveStatus - Sending SDES: " + cname + "\r\n");
        RTCPFrame sdes;
        sdes.Allocate(ControlFrameSize);
        const std::uint32_t chunk = sdes.AddSourceDescription(localSsrc_);
        sdes.AddSourceDescriptionItem(chunk, 1, cname);
        sdes.AddSourceDescriptionItem(chunk, 6, "Local User");
        if (!WriteControl(sdes))
            return PacketAbort;
    }

    std::unique_ptr<RTCPFrame> report;
    RTP_UserData* notify = nullptr;
    {
        std::lock_guard guard(lock_);
        ++sendSequence_;
        frame.SetSequenceNumber(sendSequence_);
        frame.SetSyncSource(localSsrc_);
        // The first frame has no predecessor to measure from. In audio a marker opens a new talk
        // spurt, and the silence before it would distort the intervals.
        if (!first && !frame.Marker()) {
            const std::uint32_t diff = now - lastSendTime_;
            sendTimeSum_ += diff;
            sendTimeMax_ = std::max(sendTimeMax_, diff);
            sendTimeMin_ = std::min(sendTimeMin_, diff);
            ++sendTimeCount_;
        }
        lastSendTime_ = now;
        octetsSent_ += frame.payloadSize;
        ++packetsSent_;
        // Intervals are counted here, not frames: with a setting of 100 and no markers, the first
        // report goes out with frame 101.
        if (sendTimeCount_ < sendReportInterval_)
            return PacketProcess;

        averageSendTime_ = sendTimeSum_ / sendReportInterval_;
        maximumSendTime_ = sendTimeMax_;
        minimumSendTime_ = sendTimeMin_;
        sendTimeSum_ = sendTimeMax_ = sendTimeCount_ = 0;
        sendTimeMin_ = 0xFFFFFFFF;
        PostText(Format("RTP_Session::SendReceiveStatus - transmit statistics: packets=%d, octets=%d, avgTime=%d, "
                        "maxTime=%d, minTime=%d\r\n",
                        static_cast<int>(packetsSent_), static_cast<int>(octetsSent_),
                        static_cast<int>(averageSendTime_), static_cast<int>(maximumSendTime_),
                        static_cast<int>(minimumSendTime_)));
        notify = userData_.get();

        report = std::make_unique<RTCPFrame>();
        report->Allocate(ControlFrameSize);
        report->SetPayloadType(RTCPFrame::SenderReport);
        report->SetPayloadSize(24);
        const std::uint64_t fileTime = h323::GetStackClock().FileTime();
        const std::uint64_t seconds = fileTime / 10000000;
        const std::uint64_t micro = (fileTime % 10000000) / 10;
        const auto ntpSeconds = static_cast<std::uint32_t>(seconds - NtpFromFileTimeSeconds);
        // An NTP fraction counts 1/2^32 of a second, about 4294.97 to the microsecond. The whole
        // factor keeps 999999 microseconds within 32 bits, and 500000 become 2147000000, a little
        // under 2^31. OnReceiveControl divides by the same factor.
        const auto ntpFraction = static_cast<std::uint32_t>(micro * 4294);
        report->Put32(4, localSsrc_);
        report->Put32(8, ntpSeconds);
        report->Put32(12, ntpFraction);
        report->Put32(16, frame.Timestamp());
        report->Put32(20, packetsSent_);
        report->Put32(24, octetsSent_);
        PostText(Format("RTP_Session::SendReceiveStatus - SentSenderReport: ssrc=%d, ntp=%d.%d, rtp=%d, psent=%d, "
                        "osent=%d\r\n",
                        static_cast<int>(localSsrc_), static_cast<int>(ntpSeconds), static_cast<int>(ntpFraction),
                        static_cast<int>(frame.Timestamp()), static_cast<int>(packetsSent_),
                        static_cast<int>(octetsSent_)));
        if (remoteSsrc_ != 0) {
            // The payload size leaves out the 4-byte header. A report block adds 24 bytes to the
            // 24 of SSRC and sender information, which makes 48, and begins at byte 4 + 24 = 28.
            report->SetPayloadSize(48);
            report->SetCount(1);
            SetReceiverReport(RTCPFrame::ReportBlock(report->bytes + 28));
        }
    }
    if (notify)
        notify->OnTxStatistics(*this);
    return WriteControl(*report) ? PacketProcess : PacketAbort;
}

// Needs lock_ held, and moves the prior counts forward, so it must run once per report. If frames
// 100, 101 and 104 are the first to arrive, extendedExpected_ is 105: 5 were expected and 3
// received, so 2 are lost and the fraction is 512 / 5 = 102 of 256.
void RTP_Session::SetReceiverReport(RTCPFrame::ReportBlock block)
{
    // RFC 3550 A.3: losses of the interval since the last report, and of the
    // whole reception; neither divides by a count that may be 0.
    const std::uint32_t expected = extendedExpected_ - baseSequence_;
    const std::uint32_t expectedInterval = expected - expectedPrior_;
    const std::uint32_t receivedInterval = receivedFromSource_ - receivedPrior_;
    expectedPrior_ = expected;
    receivedPrior_ = receivedFromSource_;
    // Duplicates can make received exceed expected; the signed difference then goes negative and
    // the fraction becomes 0.
    const std::int64_t lostInterval =
        static_cast<std::int64_t>(expectedInterval) - static_cast<std::int64_t>(receivedInterval);
    const std::uint32_t fraction =
        expectedInterval == 0 || lostInterval <= 0 ? 0 : static_cast<std::uint32_t>((lostInterval << 8) / expectedInterval);
    std::int64_t lost = static_cast<std::int64_t>(expected) - static_cast<std::int64_t>(receivedFromSource_);
    // The field on the wire is a signed 24-bit number, so the total is held at its ends and does
    // not wrap.
    lost = std::clamp<std::int64_t>(lost, -0x800000, 0x7FFFFF);
    const std::uint32_t highest = extendedExpected_ - 1;
    const std::uint32_t jitter = jitter_ >> 4;

    block.SetSsrc(remoteSsrc_);
    block.SetFractionLost(static_cast<std::uint8_t>(fraction));
    block.SetLostPackets(static_cast<std::uint32_t>(lost));
    block.SetLastSequence(highest);
    block.SetJitter(jitter);
    block.SetLsr(0);
    block.SetDlsr(0);
    PostText(Format("RTP_Session::SetReceiverReport - sent receiver report: ssrc=%lu, fraction=%d, lost=%d, "
                    "last_seq=%d, jitter=%d, lsr=%d, dlsr=%d\r\n",
                    static_cast<unsigned long>(remoteSsrc_), static_cast<int>(fraction), static_cast<int>(lost),
                    static_cast<int>(highest), static_cast<int>(jitter), 0, 0));
}

// Turns milliseconds into timestamp units and keeps the low 32 bits, so the result wraps as RTP
// timestamps do: 20 ms are 160 units for audio and 1800 for session 2.
std::uint32_t RTP_Session::ArrivalUnits(std::uint32_t now) const
{
    // Timestamps count 8 kHz for audio and 90 kHz for video.
    const std::uint64_t rate = sessionID_ == 2 ? 90 : 8;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now) * rate);
}

// Locks on to the source of this frame and restarts what is measured per source, while
// packetsReceived_, packetsLost_ and the other session totals run on. The frame itself is not
// counted here, so CountReceived must follow.
void RTP_Session::StartReception(const RTPFrame& frame, std::uint32_t now)
{
    remoteSsrc_ = frame.SyncSource();
    expectedSequence_ = static_cast<std::uint16_t>(frame.SequenceNumber() + 1);
    baseSequence_ = frame.SequenceNumber();
    // The first frame thus counts as one expected. The low 16 bits match expectedSequence_ from
    // here on, and later changes must move the two together.
    extendedExpected_ = baseSequence_ + 1;
    expectedPrior_ = receivedPrior_ = receivedFromSource_ = 0;
    jitter_ = 0;
    haveTransit_ = false;
    outOfOrderRun_ = 0;
    lastReceiveTime_ = now;
    receiveTimeCount_ = receiveTimeSum_ = receiveTimeMax_ = 0;
    receiveTimeMin_ = 0xFFFFFFFF;
    PostText(Format("RTP\tRTP_Session::OnReceiveData - First data:\r\n"
                    "\tversion = %u\r\n\tpayload type = %d\r\n\tpayload size = %d\r\n\tmarker = %d\r\n"
                    "\textension = %d\r\n\tsequence number = %hu\r\n\ttimestamp = %lu\r\n\tSyncSource = %lu\r\n"
                    "\tContribSrcCount = %d\r\n",
                    frame.Version(), static_cast<int>(frame.PayloadType()), static_cast<int>(frame.payloadSize),
                    frame.Marker() ? 1 : 0, frame.Extension() ? 1 : 0, frame.SequenceNumber(),
                    static_cast<unsigned long>(frame.Timestamp()), static_cast<unsigned long>(frame.SyncSource()),
                    static_cast<int>(frame.ContribSrcCount())));
}

// Must run before CountReceived, which overwrites lastReceiveTime_. Marker frames are left out for
// the same reason as when sending.
void RTP_Session::CountReceiveTime(const RTPFrame& frame, std::uint32_t now)
{
    if (frame.Marker())
        return;
    const std::uint32_t diff = now - lastReceiveTime_;
    receiveTimeSum_ += diff;
    receiveTimeMax_ = std::max(receiveTimeMax_, diff);
    receiveTimeMin_ = std::min(receiveTimeMin_, diff);
    ++receiveTimeCount_;
}

// Runs for accepted frames; an ignored frame therefore leaves lastReceiveTime_, and with it the
// silence measured for a takeover, as it was.
void RTP_Session::CountReceived(const RTPFrame& frame, std::uint32_t now)
{
    // RFC 3550 A.8, from the timestamps: arrival and RTP time in one unit.
    const auto transit = static_cast<std::int32_t>(ArrivalUnits(now) - frame.Timestamp());
    if (haveTransit_) {
        // Audio frames with timestamps 160 apart that arrive 30 ms apart give 240 - 160 = 80
        // units; at 20 ms apart they give 0.
        const std::int32_t d = transit - lastTransit_;
        // The negation is done in 64 bits because -2^31 has no positive 32-bit counterpart.
        const std::uint32_t magnitude = static_cast<std::uint32_t>(d < 0 ? -static_cast<std::int64_t>(d) : d);
        // jitter_ holds 16 times the estimate, and the 8 rounds the sixteenth taken off. From 0, a
        // difference of 160 gives 160, which reads as 10; a following 0 gives 160 - 10 = 150.
        jitter_ += magnitude - ((jitter_ + 8) >> 4);
    }
    lastTransit_ = transit;
    haveTransit_ = true;
    lastReceiveTime_ = now;
    octetsReceived_ += frame.payloadSize;
    ++packetsReceived_;
    ++receivedFromSource_;
}

// Returns PacketIgnore for a frame with a short header or wrong version, one from a foreign
// source, or one refused as out of order. Source and sequence are judged before CountReceived, so
// such a frame is missing from packetsReceived_.
PacketStatus RTP_Session::OnReceiveData(RTPFrame& frame)
{
    if (frame.capacity < 12 || frame.Version() != 2)
        return PacketIgnore;
    const std::uint32_t now = Now();
    std::unique_ptr<RTCPFrame> report;
    RTP_UserData* notify = nullptr;
    {
        std::lock_guard guard(lock_);
        const std::uint16_t s = frame.SequenceNumber();
        if (packetsReceived_ == 0) {
            StartReception(frame, now);
        } else if (dropOtherSources_ && frame.SyncSource() != remoteSsrc_) {
            // Measured from the last counted frame, so a foreign stream that keeps sending does
            // not put off its own takeover.
            const std::uint32_t silent = now - lastReceiveTime_;
            if (silent < SourceTakeOverMs) {
                PostText(Format("RTP\tRTP_Session::OnReceiveData - packet from SSRC=%d ignored, expecting SSRC=%d\r\n",
                                static_cast<int>(frame.SyncSource()), static_cast<int>(remoteSsrc_)));
                return PacketIgnore;
            }
            // The locked source has gone quiet: a restarted stream takes over.
            PostText(Format("RTP\tRTP_Session::OnReceiveData - SSRC=%u silent for %u ms, taking over SSRC=%u\r\n",
                            static_cast<unsigned>(remoteSsrc_), static_cast<unsigned>(silent),
                            static_cast<unsigned>(frame.SyncSource())));
            StartReception(frame, now);
        } else {
            // Sequence numbers compare modulo 2^16 (RFC 3550 A.1).
            const auto delta = static_cast<std::int16_t>(static_cast<std::uint16_t>(s - expectedSequence_));
            if (delta == 0) {
                expectedSequence_ = static_cast<std::uint16_t>(s + 1);
                ++extendedExpected_;
                outOfOrderRun_ = 0;
                CountReceiveTime(frame, now);
            } else if (delta < 0) {
                PostText(Format("RTP\tRTP_Session::OnReceiveData - out of order packet, received %u expected %u "
                                "ssrc=%u\r\n",
                                static_cast<unsigned>(s), static_cast<unsigned>(expectedSequence_),
                                static_cast<unsigned>(remoteSsrc_)));
                // A late frame does not lower packetsLost_, which is raised when a gap appears;
                // the receiver report works from the received count, so the two figures can
                // differ.
                ++packetsOutOfOrder_;
                if (++outOfOrderRun_ > OutOfOrderLimit) {
                    // The sender restarted its numbering: follow it.
                    extendedExpected_ += static_cast<std::uint32_t>(delta + 1);
                    // Both counters move by delta + 1: with 5000 expected and 4900 arriving they
                    // go back by 99, to expect 4901 next.
                    expectedSequence_ = static_cast<std::uint16_t>(s + 1);
                    PostText(Format("RTP\tRTP_Session::OnReceiveData - abnormal change of sequence numbers, "
                                    "adjusting to expect %d ssrc=%d\r\n",
                                    static_cast<int>(expectedSequence_), static_cast<int>(remoteSsrc_)));
                }
                if (dropOutOfOrder_)
                    return PacketIgnore;
            } else {
                const auto skipped = static_cast<std::uint32_t>(delta);
                packetsLost_ += skipped;
                PostText(Format("RTP\tRTP_Session::OnReceiveData - dropped %d  packet(s) at %u ssrc=%u\r\n",
                                static_cast<int>(skipped), static_cast<unsigned>(s),
                                static_cast<unsigned>(remoteSsrc_)));
                expectedSequence_ = static_cast<std::uint16_t>(s + 1);
                // One more than the gap, as the arriving frame is expected too: with 102 expected
                // and 104 arriving, 102 becomes 105.
                extendedExpected_ += skipped + 1;
                outOfOrderRun_ = 0;
                // A frame behind a gap still arrived in order: its interval counts.
                CountReceiveTime(frame, now);
            }
        }
        CountReceived(frame, now);
        if (receiveTimeCount_ < receiveReportInterval_)
            return PacketProcess;

        averageReceiveTime_ = receiveTimeSum_ / receiveReportInterval_;
        maximumReceiveTime_ = receiveTimeMax_;
        minimumReceiveTime_ = receiveTimeMin_;
        receiveTimeSum_ = receiveTimeMax_ = receiveTimeCount_ = 0;
        receiveTimeMin_ = 0xFFFFFFFF;
        PostText(Format("RTP\tRTP_Session::OnReceiveData - Receive statistics:\r\n\tpackets received = %d\r\n"
                        "\toctets received = %d\r\n\tlost packets = %d\r\n\tpackets too late = %d\r\n"
                        "\tpackets out of order = %d\r\n\taverage receive time = %d\r\n"
                        "\tmaximum receive time = %d\r\n\tminimum receive time = %d\r\n\tjitter = %d\r\n",
                        static_cast<int>(packetsReceived_), static_cast<int>(octetsReceived_),
                        static_cast<int>(packetsLost_), static_cast<int>(PacketsTooLate()),
                        static_cast<int>(packetsOutOfOrder_), static_cast<int>(averageReceiveTime_),
                        static_cast<int>(maximumReceiveTime_), static_cast<int>(minimumReceiveTime_),
                        static_cast<int>(jitter_ >> 4)));
        notify = userData_.get();
        // A session that sends puts its block about the remote source into the sender report; a
        // pure receiver needs a packet for it. The 28 bytes are the SSRC and one 24-byte block,
        // which begins at byte 4 + 4 = 8.
        if (packetsSent_ == 0) {
            report = std::make_unique<RTCPFrame>();
            report->Allocate(ControlFrameSize);
            report->SetPayloadType(RTCPFrame::ReceiverReport);
            report->SetPayloadSize(28);
            report->SetCount(1);
            report->Put32(4, localSsrc_);
            SetReceiverReport(RTCPFrame::ReportBlock(report->bytes + 8));
        }
    }
    if (notify)
        notify->OnRxStatistics(*this);
    if (report)
        WriteControl(*report);
    return PacketProcess;
}

// Adds a heap-allocated report for each block that lies wholly within the body; the caller deletes
// them. Offset counts from behind the 4-byte header. With a body of 52, offset 4 and count 3, the
// blocks would end at 28, 52 and 76, so two are read.
void RTP_Session::BuildReceiverReports(const RTCPFrame& frame, std::uint32_t body, std::uint32_t offset,
                                       std::uint32_t count, ReceiverReportArray& reports)
{
    for (std::uint32_t i = 0; i < count && offset + 24 * (i + 1) <= body; ++i) {
        const std::uint8_t* block = frame.bytes + 4 + offset + 24 * i;
        auto* report = new ReceiverReport;
        report->source = Read32(block);
        report->fractionLost = block[4];
        report->cumulativeLost = static_cast<std::uint32_t>(block[5]) << 16 | block[6] << 8 | block[7];
        report->highestSequence = Read32(block + 8);
        report->jitter = Read32(block + 12);
        report->lsr = Read32(block + 16);
        // DLSR counts 1/65536 of a second, so 98304 becomes 1500 ms. The product needs 64 bits, as
        // a delay above about 65 seconds would overflow 32.
        report->dlsrMs = static_cast<std::uint32_t>(static_cast<std::uint64_t>(Read32(block + 20)) * 1000 / 65536);
        reports.Add(report);
    }
}

// Decodes one control packet without taking lock_ or changing a counter, and returns PacketProcess
// even for a truncated or unknown one. Reports and descriptions are deleted when the handler
// returns, so a handler must copy what it wants to keep.
PacketStatus RTP_Session::OnReceiveControl(RTCPFrame& frame)
{
    if (frame.capacity < 4)
        return PacketProcess;
    // The body as far as both the packet and the datagram hold it.
    const std::uint32_t stated = frame.LengthField() * 4;
    const std::uint32_t L = std::min(stated, frame.capacity - 4);
    const std::uint8_t* body = frame.bytes + 4;
    const std::uint32_t type = frame.Type();
    const std::uint32_t count = frame.Count();
    switch (type) {
    case RTCPFrame::SenderReport: {
        if (L < 24) {
            PostText("RTP_Session::OnReceiveControl - SenderReport packet truncated\r\n");
            break;
        }
        SenderInfo sender;
        sender.source = Read32(body);
        sender.unixSeconds = Read32(body + 4) - NtpToUnixSeconds;
        sender.microseconds = Read32(body + 8) / 4294;
        sender.rtpTimestamp = Read32(body + 12);
        sender.packetCount = Read32(body + 16);
        sender.octetCount = Read32(body + 20);
        ReceiverReportArray reports;
        BuildReceiverReports(frame, L, 24, count, reports);
        OnRxSenderReport(sender, reports);
        for (ReceiverReport* report : reports)
            delete report;
        break;
    }
    case RTCPFrame::ReceiverReport: {
        if (L < 4) {
            PostText("RTP_Session::OnReceiveControl - ReceiverReport packet truncated\r\n");
            break;
        }
        ReceiverReportArray reports;
        BuildReceiverReports(frame, L, 4, count, reports);
        OnRxReceiverReport(Read32(body), reports);
        for (ReceiverReport* report : reports)
            delete report;
        break;
    }
    case RTCPFrame::SourceDescription: {
        if (L < count * 7) {
            PostText("RTP_Session::OnReceiveControl - SourceDescription packet truncated\r\n");
            break;
        }
        SourceDescriptionArray descriptions;
        std::uint32_t at = 0;
        // A chunk is an SSRC followed by items of type, length and text, ended by a zero byte. The
        // loop stops early when count promises more chunks than the body holds.
        for (std::uint32_t chunk = 0; chunk < count && at + 4 <= L; ++chunk) {
            auto* description = new SourceDescription;
            description->source = Read32(body + at);
            at += 4;
            // Stops on the END byte or at L. The rounding after the loop takes an END at 21 to 24,
            // and one at 24 to 28.
            while (at < L && body[at] != 0) {
                if (at + 2 > L || at + 2 + body[at + 1] > L) {
                    // An item that runs past the body ends both loops, yet the items read before
                    // it are still reported.
                    at = L;
                    break;
                }
                const int item = body[at];
                const std::uint32_t length = body[at + 1];
                ctl::String first;
                // The first item of a type wins; a repeated one is skipped.
                if (!description->items.Find(item, first))
                    description->items.Put(item, ctl::String(reinterpret_cast<const char*>(body + at + 2), length));
                at += 2 + length;
            }
            // Behind the END byte, on to the next 4-byte boundary.
            at = (at + 4) & ~3u;
            descriptions.Add(description);
        }
        OnRxSourceDescription(descriptions);
        for (SourceDescription* description : descriptions)
            delete description;
        break;
    }
    case RTCPFrame::Goodbye: {
        if (L < 4) {
            PostText("RTP_Session::OnReceiveControl - Goodbye packet truncated\r\n");
            break;
        }
        // The count may name more sources than the body holds, so the smaller number is read. The
        // RTCP count field has five bits, which 32 entries cover.
        const std::uint32_t sources = std::min(count, L / 4);
        std::uint32_t list[32] = {};
        for (std::uint32_t i = 0; i < sources; ++i)
            list[i] = Read32(body + 4 * i);
        ctl::String reason;
        if (L > 4 * sources) {
            // The reason starts with a length byte, and its text is cut to what remains: with 2
            // sources and L = 12, at most 3 characters.
            const std::uint32_t length = std::min<std::uint32_t>(body[4 * sources], L - 4 * sources - 1);
            reason.assign(reinterpret_cast<const char*>(body + 4 * sources + 1), length);
        }
        OnRxGoodbye(list, sources, reason);
        break;
    }
    case RTCPFrame::ApplDefined: {
        if (L < 8) {
            PostText("RTP_Session::OnReceiveControl - ApplDefined packet truncated\r\n");
            break;
        }
        // The body holds an SSRC, a 4-character name and then the data; count carries the subtype.
        // The data pointer aims into the frame and lasts no longer than that.
        OnRxApplDefined(ctl::String(reinterpret_cast<const char*>(body + 4), 4), count, Read32(body), body + 8,
                        L - 8);
        break;
    }
    default:
        PostText(Format("RTP_Session::OnReceiveControl - unknown control payload type: %d\r\n",
                        static_cast<int>(type)));
        break;
    }
    return PacketProcess;
}

void RTP_Session::OnRxSenderReport(const SenderInfo& sender, const ReceiverReportArray& reports)
{
    ctl::String text;
    sender.PrintOn(text);
    text = "RTP\tRTP_Session::OnRxSenderReport: " + text + "\r\n";
    for (const ReceiverReport* report : reports) {
        ctl::String line;
        report->PrintOn(line);
        text += "\t" + line + "\r\n";
    }
    PostText(text);
}

void RTP_Session::OnRxReceiverReport(std::uint32_t source, const ReceiverReportArray& reports)
{
    ctl::String text =
        Format("RTP\tRTP_Session::OnRxReceiverReport: ssrc = %lu\r\n", static_cast<unsigned long>(source));
    for (const ReceiverReport* report : reports) {
        ctl::String line;
        report->PrintOn(line);
        text += "\t" + line + "\r\n";
    }
    PostText(text);
}

void RTP_Session::OnRxSourceDescription(const SourceDescriptionArray& descriptions)
{
    ctl::String text = "RTP\tRTP_Session::OnRxSourceDescription:\r\n";
    for (const SourceDescription* description : descriptions) {
        ctl::String line;
        description->PrintOn(line);
        text += "\t" + line + "\r\n";
    }
    PostText(text);
}

void RTP_Session::OnRxGoodbye(const std::uint32_t* sources, std::uint32_t count, const ctl::String& reason)
{
    ctl::String text = "RTP\tRTP_Session::OnRxGoodbye - reason = \"" + reason + "\" srcs = ";
    for (std::uint32_t i = 0; i < count; ++i) {
        text += Format("%lu ", static_cast<unsigned long>(sources[i]));
        if ((i + 1) % 16 == 0)
            text += "\r\n\t";
    }
    PostText(text + "\r\n");
}

void RTP_Session::OnRxApplDefined(const ctl::String&, std::uint32_t, std::uint32_t, const std::uint8_t*,
                                  std::uint32_t)
{
}

void RTP_Session::SenderInfo::PrintOn(ctl::String& text) const
{
    char time[64] = {};
    const std::time_t seconds = unixSeconds;
    std::tm local{};
    // If the conversion fails, the zeroed buffer prints as an empty time.
    if (::localtime_r(&seconds, &local))
        std::strftime(time, sizeof time, "%a %b %e %H:%M:%S %Y", &local);
    text.Format("ssrc=%lu ntp=%s rtp=%lu psent=%lu osent=%lu", static_cast<unsigned long>(source), time,
                static_cast<unsigned long>(rtpTimestamp), static_cast<unsigned long>(packetCount),
                static_cast<unsigned long>(octetCount));
}

void RTP_Session::ReceiverReport::PrintOn(ctl::String& text) const
{
    // lsr is printed as received, while dlsr is in milliseconds, converted by
    // BuildReceiverReports.
    text.Format("ssrc=%lu fraction=%lu lost=%lu last_seq=%lu jitter=%lu lsr=%lu dlsr=%lu",
                static_cast<unsigned long>(source), static_cast<unsigned long>(fractionLost),
                static_cast<unsigned long>(cumulativeLost), static_cast<unsigned long>(highestSequence),
                static_cast<unsigned long>(jitter), static_cast<unsigned long>(lsr),
                static_cast<unsigned long>(dlsrMs));
}

void RTP_Session::SourceDescription::PrintOn(ctl::String& text) const
{
    text.Format("ssrc=%u", static_cast<unsigned>(source));
    int number = 0;
    for (const auto& [type, value] : items) {
        text += Format("\r\n\t item[%d]: type=", number++);
        // Types outside the table print as numbers, which keeps the index within its nine names.
        text += type >= 0 && type <= 8 ? ctl::String(ItemNames[type]) : Format("%u", static_cast<unsigned>(type));
        text += " data=\"" + value + "\"";
    }
}

}  // namespace rtp

// The list owns its sessions, and those still in it are deleted whatever their referenceCount
// says, so no user may remain by then.
RTP_SessionManager::~RTP_SessionManager()
{
    for (rtp::RTP_Session* session : sessions_)
        delete session;
}

// Takes a reference for the caller, who gives it back with ReleaseSession. Null means that no
// session has this ID and no reference was taken.
rtp::RTP_Session* RTP_SessionManager::UseSession(std::uint32_t sessionID)
{
    std::lock_guard guard(lock_);
    for (rtp::RTP_Session* session : sessions_) {
        if (session->GetSessionID() == sessionID) {
            h323::PostTrace({rtp::Format("RTP\tRTP_SessionManager::UseSession - found existing session %d\r\n",
                                         static_cast<int>(sessionID))});
            ++session->referenceCount;
            return session;
        }
    }
    return nullptr;
}

// Takes ownership of a session that must not be null. Its referenceCount stays as it came, and an
// ID already in the list is not looked for: UseSession and ReleaseSession act on the first match.
void RTP_SessionManager::AddSession(std::unique_ptr<rtp::RTP_Session> session)
{
    h323::PostTrace({rtp::Format("RTP\tRTP_SessionManager::AddSession - adding session %d\r\n",
                                 static_cast<int>(session->GetSessionID()))});
    std::lock_guard guard(lock_);
    sessions_.Add(session.release());
}

// Gives back one reference; the last one takes the session out of the list and deletes it. An
// unknown ID changes nothing.
void RTP_SessionManager::ReleaseSession(std::uint32_t sessionID)
{
    h323::PostTrace({rtp::Format("RTP\tRTP_SessionManager::ReleaseSession - releasing session %d\r\n",
                                 static_cast<int>(sessionID))});
    rtp::RTP_Session* gone = nullptr;
    {
        std::lock_guard guard(lock_);
        for (std::size_t i = 0; i < sessions_.Size(); ++i) {
            rtp::RTP_Session* session = sessions_[i];
            if (session->GetSessionID() != sessionID)
                continue;
            // Count and list change under the lock that UseSession takes, so a session that
            // reached 0 is not found and handed out again.
            if (--session->referenceCount == 0) {
                h323::PostTrace({rtp::Format("RTP\tRTP_SessionManager::ReleaseSession - deleting session  %d\r\n",
                                             static_cast<int>(sessionID))});
                gone = session;
                gone->SetJitterBufferSize(0);
                ctl::Vector<rtp::RTP_Session*> rest;
                for (rtp::RTP_Session* other : sessions_)
                    if (other != session)
                        rest.Add(other);
                // Replacing the list ends the search: the loop must not go on with an index into
                // the old one.
                sessions_ = rest;
            }
            break;
        }
    }
    // Deleted outside the lock, so the destructor and its trace do not hold up other users of the
    // manager. With references left, gone is null and this does nothing.
    delete gone;
}
