#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "ctl/CriticalSection.h"
#include "ctl/GlobalUniqueId.h"
#include "ctl/Time.h"

// The traffic of one conference's media streams: streams 1 voice in, 2 voice
// out, 3 video in, 4 video out count one direction each; stream 5, data,
// counts what it received and what it sent apart. Each stream has a lock of
// its own, so traffic of different streams does not contend.
class ConferenceStatistic {
public:
    static constexpr std::uint16_t WindowSlots = 6;

    // Bytes since the start and per interval; an interval ends at each rate read.
    struct Counter {
        std::uint32_t total = 0;
        std::uint32_t window[WindowSlots] = {};
        std::uint16_t index = 0;

        void Add(std::uint32_t bytes);
        // The mean of the window (or the current interval alone), then a new,
        // empty interval in place of the oldest.
        std::uint32_t Rate(bool averaging);
    };
    // A stream's flags, and its lock, which also guards its counters.
    struct Flags {
        ctl::CriticalSection lock;
        bool connected = false;
        bool secured = false;
    };
    struct Stream : Flags {
        Counter counter;
    };
    struct Data : Flags {
        Counter received;
        Counter sent;
    };

    // Starts now, in local time.
    ConferenceStatistic();
    virtual ~ConferenceStatistic() = default;

    ctl::Time startTime;
    // Whether a rate is the mean of the window rather than the current interval.
    bool averaging = false;
    // The control connections that added the record and have not removed it
    // yet; guarded by the collector's lock.
    std::uint32_t registrations = 0;
    Stream streams[4];
    Data data;
};

// The engine's one registry of conference statistics, keyed by conference id.
// The control connection of a conference adds and removes its record, the data
// connections count into it, the conference objects read it. A record is
// shared with every operation that looked it up, so removing it while another
// thread still counts into it only takes it out of the registry; it goes when
// the last user lets go of it.
class StatisticCollector {
public:
    static StatisticCollector& Instance();

    StatisticCollector() = default;
    StatisticCollector(const StatisticCollector&) = delete;
    StatisticCollector& operator=(const StatisticCollector&) = delete;
    virtual ~StatisticCollector() = default;

    // True when a record was made; false when the conference has one already,
    // which is kept with its counts and start time. Either way the call is
    // one registration of the record, and RemoveConference takes one back:
    // the record goes with the last. A conference joined again while the
    // earlier control connection is still closing keeps its record when that
    // connection removes its registration.
    bool AddConference(const ctl::GlobalUniqueId& conference);
    void RemoveConference(const ctl::GlobalUniqueId& conference);

    // A conference without a record, or a stream outside 1 to 5, is left alone
    // and answers 0 or false. The received flag only tells stream 5's
    // directions apart.
    void SetStreamConnected(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool connected);
    void SetStreamSecured(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool secured);
    void AddBytes(std::int32_t stream, const ctl::GlobalUniqueId& conference, std::uint32_t bytes, bool received);
    std::uint32_t GetTotal(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool received);
    std::uint32_t GetRate(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool received);
    bool IsStreamConnected(std::int32_t stream, const ctl::GlobalUniqueId& conference);
    bool IsStreamSecured(std::int32_t stream, const ctl::GlobalUniqueId& conference);
    // The record's start as an OLE date; 0.0 without a record.
    double GetStartTime(const ctl::GlobalUniqueId& conference);

private:
    struct Less {
        bool operator()(const ctl::GlobalUniqueId& a, const ctl::GlobalUniqueId& b) const;
    };

    std::shared_ptr<ConferenceStatistic> Find(const ctl::GlobalUniqueId& conference);
    // Runs the action on the record, the stream's flags and the counter the
    // received flag names, under the stream's lock; false when the conference
    // has no record or the stream is none.
    template <typename Action>
    bool With(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool received, Action action);

    ctl::CriticalSection lock_;
    std::map<ctl::GlobalUniqueId, std::shared_ptr<ConferenceStatistic>, Less> conferences_;
};
