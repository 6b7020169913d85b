/*
 * Answers H.323 calls, sends numbered RTP packets at a steady rate and keeps a record and counts
 * of what went out and came in. The stack's hooks change the call state under stateLock_ and wake
 * one sender thread, whose SendLoop calls Send when a packet is due and clears the call when its
 * time is up. Describe turns sent and received frames alike into entries, kept under recordLock_
 * for the counts, summary and written file. Both locks are released before the stack or the output
 * is called. Stop joins the sender before it closes the peer.
 */
#include "testbed/conferencing/ConferencingDouble.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <random>

#include "ctl/ReportDevice.h"
#include "h323/G7231Capability.h"
#include "h323/H263Capability.h"
#include "h323/H323Capabilities.h"
#include "h323/H323Channel.h"
#include "h323/H323Connection.h"
#include "h323/RTPFrame.h"
#include "h323trace/TraceRecorderReport.h"
#include "testbed/h323peer/RtpPorts.h"

namespace testbed {

namespace {

// G.723.1 at 8 kHz and H.263 at 90 kHz, as the call's capabilities offer them.
struct MediumTraits {
    const char* name;
    unsigned sessionID;
    std::uint32_t payloadType;
    // RTP timestamp ticks in a millisecond: 8 at 8 kHz, 90 at 90 kHz.
    std::uint32_t clockPerMs;
};
// Indexed by medium, so the order must follow Voice = 0 and Video = 1.
constexpr MediumTraits Traits[2] = {{"voice", 1, 4, 8}, {"video", 2, 34, 90}};
// Four bytes of packet number, then eight of send time.
constexpr std::uint32_t NumberBytes = 12;
// The origin follows the number and time when the payload has room for it.
constexpr std::uint32_t OriginBytes = 4;
constexpr std::uint32_t FillerFrom = NumberBytes + OriginBytes;

// Depends only on the number and the position, so a receiver can work it out again. The sum wraps
// at a byte: number 3 at offset 16 gives 3 + 112 = 115.
std::uint8_t Filler(std::uint32_t number, std::uint32_t at)
{
    return static_cast<std::uint8_t>(number + at * 7);
}

// A random origin for each double; never 0, which stands for none.
std::uint32_t NewOrigin()
{
    std::random_device random;
    std::uint32_t origin = 0;
    while (origin == 0)
        origin = random();
    return origin;
}

// Sessions other than 1 and 2 give -1, which callers must test before they index an array with it.
int MediumOfSession(unsigned sessionID)
{
    return sessionID == 1 ? ConferencingDouble::Voice : sessionID == 2 ? ConferencingDouble::Video : -1;
}

std::int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Fills from the last byte back, taking the low byte each time: 0x0102 in 4 bytes becomes 00 00 01
// 02. Bits that do not fit are dropped.
void PutBigEndian(std::uint8_t* at, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        at[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

std::uint64_t GetBigEndian(const std::uint8_t* at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | at[i];
    return value;
}

// The header fields and payload of a frame as it is now.
RtpRecordEntry Describe(bool sent, int medium, const rtp::RTPFrame& frame, std::int64_t timeNs)
{
    RtpRecordEntry entry;
    entry.sent = sent;
    entry.medium = medium;
    entry.sequence = frame.SequenceNumber();
    entry.ssrc = frame.SyncSource();
    entry.timestamp = frame.Timestamp();
    entry.marker = frame.Marker();
    entry.payloadType = frame.PayloadType();
    entry.payloadLength = frame.payloadSize;
    const std::uint8_t* payload = frame.bytes + frame.HeaderSize();
    // The checksum covers number, send time and origin as well as filler, so a packet that arrives
    // unchanged has the same value in both doubles' records.
    entry.payloadCrc = static_cast<std::uint32_t>(crc32(0, payload, frame.payloadSize));
    entry.timeUs = timeNs / 1000;
    // A shorter payload leaves numbered false and the number and send time at 0.
    if (frame.payloadSize >= NumberBytes) {
        entry.numbered = true;
        entry.number = static_cast<std::uint32_t>(GetBigEndian(payload, 4));
        entry.sendTimeNs = static_cast<std::int64_t>(GetBigEndian(payload + 4, 8));
    }
    // The filler is worked out again from the number just read. One byte that differs ends the
    // loop and leaves the origin 0, so a changed or foreign payload is not credited to a double.
    if (frame.payloadSize >= FillerFrom) {
        bool made = true;
        for (std::uint32_t i = FillerFrom; i < frame.payloadSize && made; ++i)
            made = payload[i] == Filler(entry.number, i);
        if (made)
            entry.origin = static_cast<std::uint32_t>(GetBigEndian(payload + NumberBytes, OriginBytes));
    }
    return entry;
}

// What the double offers when the scenario names nothing else: the relay's
// own table, G.723.1 and H.263 QCIF, so that both media open.
H323PeerScenario WithMedia(H323PeerScenario call)
{
    // Built once, on the first call, and never deleted: doubles share the table, and the pointer
    // stays valid however long a peer keeps it.
    static const h323::H323Capabilities* const media = [] {
        auto* table = new h323::H323Capabilities;
        table->SetCapability(0, 0, new h323::G7231Capability(1, false));
        table->SetCapability(0, 1, new h323::H263Capability(0, 1, 0, 850));
        return table;
    }();
    if (call.capabilities == nullptr)
        call.capabilities = media;
    return call;
}

}  // namespace

// Tells of the packets that the call stack drops before they reach the
// double: too short to be RTP, or from a source other than the one the
// session follows.
class ConferencingDouble::TraceWatch : public ctl::ReportDevice {
public:
    explicit TraceWatch(ConferencingDouble& owner) : owner_(owner) { Attach(); }
    ~TraceWatch() override { Detach(); }

    void Write(const ctl::Report& report) override
    {
        // The cast gives null for other kinds of report, which are passed over.
        if (dynamic_cast<const h323::TraceRecorderReport*>(&report) == nullptr)
            return;
        // Built from the stated size, so the text may hold NUL bytes; these and the line ending
        // are removed to keep the output to one line a packet.
        std::string text(reinterpret_cast<const char*>(report.Message.data), report.Message.size);
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // Each text contains " - ", so the search for the dash below cannot fail once one of them
        // is found. What follows the dash is told: the second gives "bad packet dropped: packet
        // from SSRC" and the rest of its line.
        static constexpr const char* Dropped[] = {"RTP_UDP::ReadDataPDU - ",
                                                  "RTP_Session::OnReceiveData - packet from SSRC"};
        for (const char* where : Dropped) {
            const auto at = text.find(where);
            if (at == std::string::npos)
                continue;
            const auto dash = text.find(" - ", at);
            owner_.Say("bad packet dropped: " + text.substr(dash + 3));
            return;
        }
    }

private:
    ConferencingDouble& owner_;
};

ConferencingDouble::ConferencingDouble(const ConferencingScenario& scenario, Output output)
    : H323Peer(WithMedia(scenario.call), scenario.port, scenario.address),
      scenario_(scenario),
      origin_(NewOrigin()),
      output_(std::move(output))
{
    // RTP ports of this process's own, away from the engines' range: an
    // engine or another double that binds ports this double has just left
    // would take its late media for its own, and this double those of others.
    if (const std::uint16_t base = ReserveRtpPorts(); base != 0) {
        // When no ports could be reserved (0), both limits stay as the base class set them.
        rtpPortBase = base;
        rtpPortMaximum = base + 6u;
    }
    // Set before the sender thread starts, which reads it; the thread comes last because SendLoop
    // uses the members set up above.
    held_ = scenario_.waitToSend;
    watch_ = std::make_unique<TraceWatch>(*this);
    sender_ = std::thread([this] { SendLoop(); });
}

ConferencingDouble::~ConferencingDouble()
{
    // Stop comes first because the sender thread uses this object's members; the watch stays until
    // the peer has closed, so packets dropped during the close are still told.
    Stop();
    watch_.reset();
}

void ConferencingDouble::Stop()
{
    {
        std::lock_guard guard(stateLock_);
        // Tested and set under the lock, so only one caller goes on to join the thread. A second
        // caller returns at once, perhaps before the first has finished.
        if (stopped_)
            return;
        stopped_ = true;
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without stateLock_, which SendLoop needs in order to see stopping_ and leave. After
    // the join no timed packet or hang-up can reach the peer while it closes.
    sender_.join();
    // From here the calls end on the stack's threads, which still tell of it.
    Close();
}

void ConferencingDouble::Say(const std::string& line)
{
    // Held while the output runs, so lines from different threads come one after another. An
    // output that causes another line on the same thread would deadlock.
    std::lock_guard guard(sayLock_);
    if (output_)
        output_(line);
}

// Builds the payload, hands the frame to the stack and counts it only when that succeeds. Both
// SendLoop and outside callers use it.
bool ConferencingDouble::Send(int medium)
{
    if (medium != Voice && medium != Video)
        return false;
    const MediumTraits& traits = Traits[medium];
    const ConferencingScenario::Medium& settings = medium == Voice ? scenario_.voice : scenario_.video;
    const std::uint32_t payloadBytes = std::max(settings.payloadBytes, NumberBytes);
    // Held across SendMedia, so two callers cannot take the same number or send out of order.
    std::lock_guard sending(sendLock_[medium]);
    {
        std::lock_guard guard(stateLock_);
        // The hook that opens a channel only leaves this flag, as it may not take sendLock_, which
        // guards nextNumber_.
        if (restart_[medium])
            nextNumber_[medium] = 0;
        restart_[medium] = false;
    }
    const std::uint32_t number = nextNumber_[medium];
    rtp::RTPFrame frame;
    frame.Allocate(payloadBytes);
    // Each packet one frame of the medium: the timestamp moves on by the
    // interval (by a millisecond when packets are not timed).
    const std::uint32_t step = traits.clockPerMs * std::max<std::uint32_t>(settings.intervalMs, 1);
    // Bytes 4 to 7 of the RTP header. Voice every 30 ms steps by 8 * 30 = 240, so packet 3 carries
    // 720; the product is 64 bits wide and its low 32 are written, so the timestamp wraps.
    PutBigEndian(frame.bytes + 4, static_cast<std::uint64_t>(number) * step, 4);
    // A talkspurt starts with the channel; every video packet ends its frame.
    frame.bytes[1] = static_cast<std::uint8_t>(traits.payloadType | ((medium == Video || number == 0) ? 0x80 : 0));
    std::uint8_t* payload = frame.bytes + frame.HeaderSize();
    // Filler starts at byte 12 and the origin then overwrites bytes 12 to 15. A payload of 13 to
    // 15 bytes has no room for the origin and keeps the filler there.
    for (std::uint32_t i = NumberBytes; i < payloadBytes; ++i)
        payload[i] = Filler(number, i);
    PutBigEndian(payload, number, 4);
    if (payloadBytes >= FillerFrom)
        PutBigEndian(payload + NumberBytes, origin_, OriginBytes);
    // Read after the rest of the payload is built, so that the work above does not count as time
    // on the way.
    const std::int64_t now = MonotonicNs();
    PutBigEndian(payload + 4, static_cast<std::uint64_t>(now), 8);
    if (!SendMedia(traits.sessionID, frame))
        return false;
    // A failed send returns before this, so its number is used again and the numbering has no gap.
    ++nextNumber_[medium];
    // Described after SendMedia, because the RTP session gives the frame its sequence number and
    // source.
    const RtpRecordEntry entry = Describe(true, medium, frame, now);
    std::lock_guard guard(recordLock_);
    if (scenario_.keepRecord)
        record_.push_back(entry);
    ++sent_[medium];
    return true;
}

void ConferencingDouble::StartSending()
{
    {
        std::lock_guard guard(stateLock_);
        held_ = false;
        // The limit counts afresh and the first packet is due at once, with no burst for the time
        // spent waiting.
        for (const int medium : {Voice, Video}) {
            timed_[medium] = 0;
            due_[medium] = Clock::now();
        }
    }
    wake_.notify_all();
}

void ConferencingDouble::SendLoop()
{
    try {
        // The lock is held except around Send, ClearCall and the waits. Each pass does what is due
        // and gathers in `next` the earliest time something else will be.
        std::unique_lock guard(stateLock_);
        while (!stopping_) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (const int medium : {Voice, Video}) {
                const ConferencingScenario::Medium& settings = medium == Voice ? scenario_.voice : scenario_.video;
                // A medium skipped here adds no wake-up time; a packet limit of 0 means no limit.
                if (held_ || transmitCall_[medium].empty() || settings.intervalMs == 0 ||
                    (settings.packets > 0 && timed_[medium] >= settings.packets))
                    continue;
                const std::uint32_t interval = settings.intervalMs;
                if (now >= due_[medium]) {
                    // Released because Send takes stateLock_ itself and calls the stack.
                    guard.unlock();
                    const bool sent = Send(medium);
                    guard.lock();
                    if (sent)
                        ++timed_[medium];
                    // A late packet does not bring the next ones forward: the
                    // rate stays, the missed slots are skipped.
                    due_[medium] += std::chrono::milliseconds(interval);
                    // With a 30 ms interval and a packet due at 100, a pass at 110 sets the next
                    // to 130. A pass at 175 would also get 130, already past, so it becomes 205.
                    if (due_[medium] < now)
                        due_[medium] = now + std::chrono::milliseconds(interval);
                }
                next = std::min(next, due_[medium]);
            }
            if (hangUpDue_ && now >= hangUpAt_) {
                // Cleared before the lock is released so that the call is cleared once; the token
                // is copied because a new call may replace it meanwhile.
                hangUpDue_ = false;
                const ctl::String token = token_;
                guard.unlock();
                ClearCall(token, h323::eEndedByLocalUser);
                guard.lock();
            }
            if (hangUpDue_)
                next = std::min(next, hangUpAt_);
            // Stop may have set this and notified while the lock was released above. Without a
            // second look the loop could wait for a wake-up that has already gone by.
            if (stopping_)
                break;
            // Nothing is scheduled, so only a notification ends the wait.
            if (next == Clock::time_point::max())
                wake_.wait(guard);
            else
                wake_.wait_until(guard, next);
        }
    } catch (const std::exception& error) {
        // An exception leaving a thread's function would end the process. After this line no timed
        // packet or hang-up follows, though Send still works for other callers.
        Say(std::string("error: the sender stopped: ") + error.what());
    }
}

void ConferencingDouble::OnCallEstablished(h323::H323Connection& connection, const ctl::String& token)
{
    H323Peer::OnCallEstablished(connection, token);
    {
        std::lock_guard guard(stateLock_);
        // The newest established call owns the token and the hang-up time, replacing those of an
        // earlier one.
        token_ = token;
        if (scenario_.hangUpAfterMs > 0) {
            hangUpDue_ = true;
            hangUpAt_ = Clock::now() + std::chrono::milliseconds(scenario_.hangUpAfterMs);
        }
    }
    // The sender may be asleep without a limit or past the new hang-up time, so it has to look
    // again.
    wake_.notify_all();
    Say("call established");
}

void ConferencingDouble::OnCallFinished(h323::H323Connection& connection, const ctl::String& token)
{
    {
        std::lock_guard guard(stateLock_);
        for (const int medium : {Voice, Video})
            if (transmitCall_[medium] == token)
                transmitCall_[medium].clear();
        // The end of an older call must not cancel the hang-up planned for the current one.
        if (token_ == token)
            hangUpDue_ = false;
    }
    Say("call cleared " + std::string(h323::CallEndReasonText(connection.GetCallEndReason()).c_str()));
    H323Peer::OnCallFinished(connection, token);
}

bool ConferencingDouble::OnLogicalChannelOpened(h323::H323Connection& connection, h323::H323Channel& channel)
{
    const bool opened = H323Peer::OnLogicalChannelOpened(connection, channel);
    const int medium = MediumOfSession(channel.GetSessionID());
    // A channel the base class refuses, or one of another session, changes nothing here; the
    // base's answer is passed on.
    if (!opened || medium < 0)
        return opened;
    const bool transmit = channel.GetDirection() == h323::H323Channel::IsTransmitter;
    if (transmit) {
        std::lock_guard guard(stateLock_);
        // From here SendLoop counts the medium as open; a newer call's channel takes the place of
        // an older call's.
        transmitCall_[medium] = connection.GetCallToken();
        restart_[medium] = true;
        timed_[medium] = 0;
        due_[medium] = Clock::now();
    }
    Say(std::string("channel open ") + Traits[medium].name + (transmit ? " transmit" : " receive"));
    wake_.notify_all();
    return opened;
}

void ConferencingDouble::OnLogicalChannelClosed(h323::H323Connection& connection, h323::H323Channel& channel)
{
    const int medium = MediumOfSession(channel.GetSessionID());
    if (medium >= 0 && channel.GetDirection() == h323::H323Channel::IsTransmitter) {
        std::lock_guard guard(stateLock_);
        // A late close from an earlier call leaves the newer call's channel alone. The sender
        // needs no wake-up, as it skips the medium on its next pass.
        if (transmitCall_[medium] == connection.GetCallToken())
            transmitCall_[medium].clear();
    }
    H323Peer::OnLogicalChannelClosed(connection, channel);
}

void ConferencingDouble::OnVoicePacket(h323::H323Connection&, h323::H323Channel&, rtp::RTPFrame& frame)
{
    Arrived(Voice, frame);
}

void ConferencingDouble::OnVideoPacket(h323::H323Connection&, h323::H323Channel&, rtp::RTPFrame& frame)
{
    Arrived(Video, frame);
}

void ConferencingDouble::Arrived(int medium, const rtp::RTPFrame& frame)
{
    // Arrival time and checksum are taken before the lock, so waiting for it does not make the
    // packet look later.
    const RtpRecordEntry entry = Describe(false, medium, frame, MonotonicNs());
    std::size_t count = 0;
    {
        std::lock_guard guard(recordLock_);
        if (scenario_.keepRecord)
            record_.push_back(entry);
        // The count is copied under the lock, so each value is seen by one caller and a milestone
        // is told once.
        count = ++received_[medium];
        recorded_.notify_all();
    }
    // Told once it is in the record: the first packet, then each power of ten.
    std::size_t milestone = 1;
    // Climbs to the first power of ten not below the count: 10 stops at 10 and is told, 11 stops
    // at 100 and is not.
    while (milestone < count)
        milestone *= 10;
    if (milestone == count)
        Say(std::string("received ") + Traits[medium].name + " " + std::to_string(count));
    if (!entry.numbered)
        Say(std::string("bad packet ") + Traits[medium].name + ": " + std::to_string(entry.payloadLength) +
            " payload bytes carry no packet number");
}

std::vector<RtpRecordEntry> ConferencingDouble::Record() const
{
    std::lock_guard guard(recordLock_);
    // A copy, so the caller can read it while packets go on arriving.
    return {record_.begin(), record_.end()};
}

std::size_t ConferencingDouble::SentCount(int medium) const
{
    std::lock_guard guard(recordLock_);
    // The medium is used as an index unchecked here and in ReceivedCount, so it must be Voice or
    // Video.
    return sent_[medium];
}

std::size_t ConferencingDouble::ReceivedCount(int medium) const
{
    std::lock_guard guard(recordLock_);
    return received_[medium];
}

bool ConferencingDouble::WaitForReceived(int medium, std::size_t n, std::chrono::milliseconds limit)
{
    std::unique_lock guard(recordLock_);
    // Counts from the double's creation, not from the current call, so a test over several calls
    // must add up its totals. The condition is checked first, so packets already in return at
    // once.
    return recorded_.wait_for(guard, limit, [&] { return received_[medium] >= n; });
}

std::vector<std::string> ConferencingDouble::SummaryLines() const
{
    // One lock for both media, so the lines show the counts of a single moment.
    std::lock_guard guard(recordLock_);
    std::vector<std::string> lines;
    for (const int medium : {Voice, Video})
        lines.push_back(std::string("summary ") + Traits[medium].name + " sent=" + std::to_string(sent_[medium]) +
                        " received=" + std::to_string(received_[medium]));
    return lines;
}

std::string ConferencingDouble::RecordLine(const RtpRecordEntry& entry)
{
    // Fits the longest line: with every number at its widest the fields and tabs take 101
    // characters.
    char line[176];
    std::snprintf(line, sizeof line, "%s\t%s\t%u\t%u\t%u\t%d\t%u\t%u\t%08x\t%lld\t%08x", entry.sent ? "sent" : "recv",
                  Traits[entry.medium].name, static_cast<unsigned>(entry.sequence), static_cast<unsigned>(entry.ssrc),
                  static_cast<unsigned>(entry.timestamp), entry.marker ? 1 : 0,
                  static_cast<unsigned>(entry.payloadType), static_cast<unsigned>(entry.payloadLength),
                  static_cast<unsigned>(entry.payloadCrc), static_cast<long long>(entry.timeUs),
                  static_cast<unsigned>(entry.origin));
    return line;
}

bool ConferencingDouble::WriteRecord(const std::string& path, std::string& error) const
{
    // Copied first, so that slow file writing does not hold recordLock_ and stall the receiving
    // thread. A double with keepRecord off writes an empty file.
    const std::vector<RtpRecordEntry> entries = Record();
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    for (const RtpRecordEntry& entry : entries)
        std::fprintf(file, "%s\n", RecordLine(entry).c_str());
    const bool written = std::ferror(file) == 0;
    // fclose stands first so that the file is closed in either case; it also flushes, so an error
    // such as a full disk may show only here.
    if (std::fclose(file) != 0 || !written) {
        error = "write failed";
        return false;
    }
    return true;
}

}  // namespace testbed
