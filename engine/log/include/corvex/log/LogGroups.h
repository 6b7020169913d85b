#pragma once

#include <atomic>
#include <cstdint>

namespace corvex {

// The log groups: 32 process-wide switches, all off until Load reads them from
// the settings file (section Corvex of Zarno.INI) at the engine's start. Groups
// 2, 3 and 5 to 11 switch log codes; group 12 switches no code of its own.
class LogGroups {
public:
    // Key eGroupPersonalData: the message lines of groups 2, 3, 5 and 6 keep
    // names, phones, addresses and e-mail addresses; off, they show "*" for them
    // (LoggedMessageText). Secrets are never logged, whatever the switch.
    static constexpr int PersonalData = 12;

    static void Load();
    static bool IsOn(int group);
    static void Set(int group, bool on);

private:
    static std::atomic<std::uint32_t> switches_;
};

// Whether a record of the code is written: some codes always, most by their
// group's switch, every other code never.
bool IsLogEnabled(std::int32_t code);

}  // namespace corvex
