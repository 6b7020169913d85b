#pragma once

#include <QString>

#include <optional>
#include <span>

// The fixed lists of the options dialog's personal-data page: states,
// countries and time zones. Each item's key is exactly what the engine's user
// record stores (State, Country, and TimeZone as "K" followed by the minutes
// east of GMT); every list starts with the placeholder keyed "-". The captions
// are shown as written, entity and spelling included.
namespace RegionLists {

struct Item {
    const char* Key;
    const char* Caption;
};

inline constexpr char kPlaceholderKey[] = "-";

// 52 items: the placeholder, then the United States postal codes by caption.
std::span<const Item> States();
// 238 items: the placeholder, the United States, then the rest by caption.
std::span<const Item> Countries();
// 34 items: the placeholder, then the zones from GMT - 12 to GMT + 13.
std::span<const Item> TimeZones();

// The key of a stored time zone: "K-480", "K0", "K60".
QString TimeZoneKey(int minutes);
// The minutes that a time-zone key stands for; none for the placeholder or a
// key that is not "K" followed by a whole number.
std::optional<int> TimeZoneMinutes(const QString& key);

}  // namespace RegionLists
