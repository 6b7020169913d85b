#pragma once

#include <cstdint>

#include "ctl/GlobalUniqueId.h"

namespace corvex {

// The traffic statistics of the conferences' media streams, as the conference
// data objects ask them: streams 1 voice in, 2 voice out, 3 video in, 4 video
// out, 5 data (both directions, counted apart by the received flag). The media
// relay's collector answers them once it runs; until then the engine asks the
// empty statistics, which know no conference: every count is 0, every stream
// off and every start time 0.
class StreamStatistics {
public:
    virtual ~StreamStatistics() = default;

    // Bytes since the conference started.
    virtual std::int32_t GetTotal(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool received) = 0;
    // The mean of the stream's last samples; each call closes the current sample.
    virtual std::int32_t GetRate(std::int32_t stream, const ctl::GlobalUniqueId& conference, bool received) = 0;
    virtual bool IsStreamConnected(std::int32_t stream, const ctl::GlobalUniqueId& conference) = 0;
    virtual bool IsStreamSecured(std::int32_t stream, const ctl::GlobalUniqueId& conference) = 0;
    // An OLE automation date; 0 for a conference the statistics do not know.
    virtual double GetStartTime(const ctl::GlobalUniqueId& conference) = 0;

    // The statistics the engine asks; set and read on the main thread.
    static StreamStatistics& Instance();
    // Puts the statistics in place (none: back to the empty statistics); the
    // caller keeps them alive while they are in place.
    static void Install(StreamStatistics* statistics);
};

}  // namespace corvex
