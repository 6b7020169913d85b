#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/automation/Registration.h"

// The engine as a server on the session bus: its names, the classes a client
// may activate, its registration and its command line.
namespace engine_server {

inline constexpr const char* BusName = "com.velmora.CorvexAPI";
inline constexpr const char* RootPath = "/com/velmora/CorvexAPI";
inline constexpr const char* AppId = "{23DCB330-2EEE-4027-BB88-1A91B827C730}";
inline constexpr const char* TypeLibId = "{29D5ECBA-12BC-41E7-97DB-D3E6D19AE5FE}";

// A class a client can activate.
struct ClassInfo {
    const char* progId;       // version-independent ProgID
    const char* description;  // "Corvex Class"
    const char* classId;
};
// The classes this engine provides; the factory refuses every other ProgID.
extern const ClassInfo Classes[];
extern const std::size_t ClassCount;

// What the command line asks for.
enum class Command { Run, RegServer, UnregServer };
// Looks at each "-" or "/" in turn and compares the whole rest of the line
// behind it, without regard to case, with "UnregServer" and then "RegServer":
// the token must be the last thing on the line. Anything else runs the server.
Command ScanCommandLine(std::string_view line);

// The registration records: the application's keys, then each class's ProgIDs
// and class key naming the program.
platform::automation::Script RegistrationScript(const std::filesystem::path& program);
// Writes the bus activation file and the records; 0 when both were written.
int Register(const std::filesystem::path& program);
// Removes both; 0 when both are gone.
int Unregister();

}  // namespace engine_server
