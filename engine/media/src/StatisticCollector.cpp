/*
 * Keeps connection flags, byte totals and short-term byte rates for the five streams of each
 * registered conference, and offers them to the shell through a small adapter. A conference has to
 * be registered with AddConference first: reports for an unknown id are dropped, and queries for
 * one return zero or false. Reports and stream queries go through With, which looks the record up
 * under the collector's lock, lets that go, and then works under the lock of the one stream.
 * Records are held by shared pointer, so one removed in the meantime stays valid for whoever is
 * still using it.
 */
#include "corvex/media/StatisticCollector.h"

#include <cstring>

#include "corvex/shell/StreamStatistics.h"

namespace {

// The conference objects of the shell read the collector through the engine's
// statistics seam; it is put in place before the engine's main function runs.
class ShellView final : public corvex::StreamStatistics {
public:
    ShellView() { corvex::StreamStatistics::Install(this); }
    // The pointer handed over at construction dies with this object, so the seam is given null in
    // its place.
    ~ShellView() override { corvex::StreamStatistics::Install(nullptr); }

    std::int32_t GetTotal(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool received) override
    {
        return static_cast<std::int32_t>(StatisticCollector::Instance().GetTotal(stream, conference, received));
    }
    // Not a plain read: each successful call moves the counter's window on by one slot, so the
    // interval between calls sets the time a rate covers.
    std::int32_t GetRate(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool received) override
    {
        return static_cast<std::int32_t>(StatisticCollector::Instance().GetRate(stream, conference, received));
    }
    bool IsStreamConnected(std::int32_t stream, const ctl::GlobalUniqueId& conference) override
    {
        return StatisticCollector::Instance().IsStreamConnected(stream, conference);
    }
    bool IsStreamSecured(std::int32_t stream, const ctl::GlobalUniqueId& conference) override
    {
        return StatisticCollector::Instance().IsStreamSecured(stream, conference);
    }
    double GetStartTime(const ctl::GlobalUniqueId& conference) override
    {
        return StatisticCollector::Instance().GetStartTime(conference);
    }
};

}  // namespace

void ConferenceStatistic::Counter::Add(std::uint32_t bytes)
{
    total += bytes;
    // The current slot gathers bytes until the next call of Rate moves on, while the total is
    // never reset here.
    window[index] += bytes;
}

// Returns the current slot, or the mean over the window, then clears the oldest slot for the bytes
// to come. With six slots, a lone burst of 600 bytes reads as 100 for six calls and as 0 from the
// seventh. The divisor is the full window even before it has filled, so the first averages of a
// steady stream come out low.
std::uint32_t ConferenceStatistic::Counter::Rate(bool averaging)
{
    std::uint32_t rate = window[index];
    if (averaging) {
        // 64 bits: six full slots would wrap 32.
        std::uint64_t sum = 0;
        for (const std::uint32_t slot : window)
            sum += slot;
        rate = static_cast<std::uint32_t>(sum / WindowSlots);
    }
    index = static_cast<std::uint16_t>((index + 1) % WindowSlots);
    window[index] = 0;
    return rate;
}

// The start time is the local time at which the record is made, that is, at the first
// registration; later ones leave it alone.
ConferenceStatistic::ConferenceStatistic()
{
    ctl::GetLocalTime(startTime);
}

StatisticCollector& StatisticCollector::Instance()
{
    static StatisticCollector collector;
    return collector;
}

namespace {
// After the collector's first use in this file, so that it outlives the view.
ShellView g_ShellView;
}  // namespace

// Raw byte order, which serves only to give the map a consistent key order; equal ids compare
// false both ways.
bool StatisticCollector::Less::operator()(const ctl::GlobalUniqueId& a, const ctl::GlobalUniqueId& b) const
{
    return std::memcmp(&a, &b, sizeof a) < 0;
}

// The pointer is copied under the lock, so a caller can go on with the record after
// RemoveConference has erased it.
std::shared_ptr<ConferenceStatistic> StatisticCollector::Find(const ctl::GlobalUniqueId& conference)
{
    ctl::ScopedLock guard(lock_);
    const auto found = conferences_.find(conference);
    return found == conferences_.end() ? nullptr : found->second;
}

// Registrations are counted: only the first makes a record and returns true. After two calls, one
// RemoveConference leaves the record in place and the second erases it.
bool StatisticCollector::AddConference(const ctl::GlobalUniqueId& conference)
{
    ctl::ScopedLock guard(lock_);
    if (const auto found = conferences_.find(conference); found != conferences_.end()) {
        ++found->second->registrations;
        return false;
    }
    auto record = std::make_shared<ConferenceStatistic>();
    // Set before the record enters the map, since Rate's callers read it under a stream's lock and
    // not the collector's.
    record->averaging = true;
    record->registrations = 1;
    conferences_.emplace(conference, std::move(record));
    return true;
}

void StatisticCollector::RemoveConference(const ctl::GlobalUniqueId& conference)
{
    std::shared_ptr<ConferenceStatistic> record;
    {
        ctl::ScopedLock guard(lock_);
        const auto found = conferences_.find(conference);
        if (found == conferences_.end())
            return;
        if (--found->second->registrations > 0)
            return;
        // Moved out before the erase, so that erasing the entry does not destroy the record under
        // the lock.
        record = std::move(found->second);
        conferences_.erase(found);
    }
    // The record goes here, outside the lock, unless a reader still holds it.
}

// Runs the action on one stream's flags and counter under that stream's lock. Returns false
// without running it when the stream number is outside 1 to 5 or the conference is unknown, so
// callers preset the result they want in that case.
template <typename Action>
bool StatisticCollector::With(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool received,
                              Action action)
{
    if (stream < 1 || stream > 5)
        return false;
    auto record = Find(conference);
    if (!record)
        return false;
    ConferenceStatistic::Flags* flags = &record->data;
    // Stream 5 has a counter for each direction under one shared lock. Streams 1 to 4 run one way
    // and have a single counter, so `received` makes no difference there: stream 3 uses streams[2]
    // either way.
    ConferenceStatistic::Counter* counter = received ? &record->data.received : &record->data.sent;
    if (stream <= 4) {
        flags = &record->streams[stream - 1];
        counter = &record->streams[stream - 1].counter;
    }
    ctl::ScopedLock guard(flags->lock);
    action(*record, *flags, *counter);
    return true;
}

void StatisticCollector::SetStreamConnected(std::int32_t stream, const ctl::GlobalUniqueId& conference,
                                            bool connected)
{
    // The direction only picks a counter, which this action ignores; the flags are the same for
    // both.
    With(stream, conference, true,
         [&](ConferenceStatistic&, ConferenceStatistic::Flags& flags, auto&) { flags.connected = connected; });
}

void StatisticCollector::SetStreamSecured(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool secured)
{
    With(stream, conference, true,
         [&](ConferenceStatistic&, ConferenceStatistic::Flags& flags, auto&) { flags.secured = secured; });
}

// The media connections pass whole frame lengths, with the two-byte length field and after
// enciphering, so the figures show traffic on the wire and not payload.
void StatisticCollector::AddBytes(std::int32_t stream, const ctl::GlobalUniqueId& conference, std::uint32_t bytes,
                                  bool received)
{
    With(stream, conference, received,
         [&](ConferenceStatistic&, auto&, ConferenceStatistic::Counter& counter) { counter.Add(bytes); });
}

std::uint32_t StatisticCollector::GetTotal(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool received)
{
    std::uint32_t total = 0;
    With(stream, conference, received,
         [&](ConferenceStatistic&, auto&, ConferenceStatistic::Counter& counter) { total = counter.total; });
    return total;
}

std::uint32_t StatisticCollector::GetRate(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool received)
{
    std::uint32_t rate = 0;
    With(stream, conference, received, [&](ConferenceStatistic& record, auto&, ConferenceStatistic::Counter& counter) {
        rate = counter.Rate(record.averaging);
    });
    return rate;
}

bool StatisticCollector::IsStreamConnected(std::int32_t stream, const ctl::GlobalUniqueId& conference)
{
    bool connected = false;
    With(stream, conference, true,
         [&](ConferenceStatistic&, ConferenceStatistic::Flags& flags, auto&) { connected = flags.connected; });
    return connected;
}

bool StatisticCollector::IsStreamSecured(std::int32_t stream, const ctl::GlobalUniqueId& conference)
{
    bool secured = false;
    With(stream, conference, true,
         [&](ConferenceStatistic&, ConferenceStatistic::Flags& flags, auto&) { secured = flags.secured; });
    return secured;
}

// Needs no stream lock, as the start time is set while the record is constructed. An unknown
// conference and a failed conversion both give 0.0.
double StatisticCollector::GetStartTime(const ctl::GlobalUniqueId& conference)
{
    auto record = Find(conference);
    if (!record)
        return 0.0;
    double date = 0.0;
    if (!ctl::SystemTimeToVariantTime(record->startTime, date))
        return 0.0;
    return date;
}
