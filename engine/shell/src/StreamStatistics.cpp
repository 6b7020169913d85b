/*
 * Gives callers one shared statistics source: the object installed last or, while none is, a
 * built-in one that answers zero or false to every query, so callers of Instance never have to
 * test for null.
 */
#include "corvex/shell/StreamStatistics.h"

namespace corvex {

namespace {

class NoStatistics final : public StreamStatistics {
public:
    std::int32_t GetTotal(std::int32_t, const ctl::GlobalUniqueId&, bool) override { return 0; }
    std::int32_t GetRate(std::int32_t, const ctl::GlobalUniqueId&, bool) override { return 0; }
    bool IsStreamConnected(std::int32_t, const ctl::GlobalUniqueId&) override { return false; }
    bool IsStreamSecured(std::int32_t, const ctl::GlobalUniqueId&) override { return false; }
    double GetStartTime(const ctl::GlobalUniqueId&) override { return 0; }
};

NoStatistics g_NoStatistics;
StreamStatistics* g_Installed = nullptr;

}  // namespace

StreamStatistics& StreamStatistics::Instance()
{
    return g_Installed ? *g_Installed : g_NoStatistics;
}

void StreamStatistics::Install(StreamStatistics* statistics)
{
    // Only the pointer is kept, so the installed object must stay alive while it is in use;
    // installing null brings the zero answers back.
    g_Installed = statistics;
}

}  // namespace corvex
