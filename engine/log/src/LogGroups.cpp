#include "corvex/log/LogGroups.h"

#include <cstdlib>
#include <iterator>

#include "ctl/InitializationFile.h"
#include "ctl/String.h"

namespace corvex {

std::atomic<std::uint32_t> LogGroups::switches_{0};

namespace {

// Read in this order. Two key names end with a blank; the settings reader
// ignores blanks around names, so the file may write them with or without it.
constexpr struct {
    const char* key;
    int group;
} kGroupKeys[] = {
    {"eGroupOutgoingZQKMessages ", 3},
    {"eGroupIncomingZQKMessages ", 2},
    {"eGroupIncomingJXMessages", 5},
    {"eGroupOutgoingJXMessages", 6},
    {"eGroupH323TraceMessages", 7},
    {"eGroupConnectionEvents", 8},
    {"eGroupT120Messages", 9},
    {"eGroupDynamicCreationAndDeletion", 10},
    {"eGroupGlimraEvents", 11},
    {"eGroupPersonalData", LogGroups::PersonalData},
};

constexpr int kAlways = -1;

// Code ranges and the group that switches them.
constexpr struct {
    std::int32_t first;
    std::int32_t last;
    int group;
} kCodeGroups[] = {
    {5025, 5026, kAlways},
    {5100, 5101, kAlways},
    {5500, 5500, 2},
    {5600, 5600, 3},
    {5700, 5700, 5},
    {5800, 5800, 6},
    {5900, 5900, 7},
    {6000, 6000, 8},
    {6002, 6039, 8},
    {6100, 6101, 9},
    {6200, 6219, 10},
    {6400, 6408, 11},
};

}  // namespace

void LogGroups::Load()
{
    ctl::InitializationFile settings("Zarno.INI");
    for (const auto& [key, group] : kGroupKeys) {
        char area[20];
        settings.ReadString("Corvex", key, area, sizeof area);
        ctl::String value(area);
        value.Trim();
        // A missing or empty value leaves the switch as it is; a word reads as 0.
        if (!value.empty())
            Set(group, std::strtol(value.c_str(), nullptr, 10) > 0);
    }
}

bool LogGroups::IsOn(int group)
{
    return group >= 0 && group < 32 && (switches_.load(std::memory_order_relaxed) >> group & 1u);
}

void LogGroups::Set(int group, bool on)
{
    if (group < 0 || group >= 32)
        return;
    if (on)
        switches_.fetch_or(1u << group, std::memory_order_relaxed);
    else
        switches_.fetch_and(~(1u << group), std::memory_order_relaxed);
}

bool IsLogEnabled(std::int32_t code)
{
    for (const auto& range : kCodeGroups)
        if (code >= range.first && code <= range.last)
            return range.group == kAlways || LogGroups::IsOn(range.group);
    return false;
}

}  // namespace corvex
