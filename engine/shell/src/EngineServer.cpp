/*
 * Registers the engine's classes for activation, removes them again, and reads from the command
 * line which of the two is wanted. RegistrationScript builds one list of registry entries from the
 * Classes table, and both Register and Unregister apply that list, so the two cannot drift apart.
 * Each also handles the bus activation file, and reports 0 only when both steps succeed.
 */
#include "corvex/shell/EngineServer.h"

#include <cctype>

#include "platform/registry/Store.h"

namespace engine_server {

// A row added here is registered and unregistered with no other change, since the script loops
// over this table.
const ClassInfo Classes[] = {
    {"CorvexAPI.Corvex", "Corvex Class", "{97DAA4E2-636A-46ED-AE72-AEAE7791E3E0}"},
    {"CorvexAPI.SecuredOptions", "SecuredOptions Class", "{FE3EC678-E865-4F4C-81DB-09E5BFBEBE77}"},
    {"CorvexAPI.MediaMixer", "MediaMixer Class", "{C835D5B7-9596-4AFA-8053-9EB0F35721AD}"},
};
const std::size_t ClassCount = std::size(Classes);

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // tolower is undefined for negative values other than EOF, so each char is first made
    // unsigned.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

Command ScanCommandLine(std::string_view line)
{
    // Bytes of multi-byte characters are never '-' or '/' in UTF-8, so a
    // byte-wise scan is safe.
    for (std::size_t at = line.find_first_of("-/"); at != std::string_view::npos;
         at = line.find_first_of("-/", at + 1)) {
        // The switch has to be the whole remainder of the line: "/RegServer" matches, while
        // "/RegServer x" does not and the engine runs normally. With "--RegServer" the first dash
        // leaves "-RegServer", which fails, and the second leaves "RegServer", which matches.
        const std::string_view rest = line.substr(at + 1);
        if (EqualsIgnoringCase(rest, "UnregServer"))
            return Command::UnregServer;
        if (EqualsIgnoringCase(rest, "RegServer"))
            return Command::RegServer;
    }
    return Command::Run;
}

platform::automation::Script RegistrationScript(const std::filesystem::path& program)
{
    const std::string appKey = std::string("AppID\\") + AppId;
    platform::automation::Script script = {
        {"AppID", std::nullopt, {}, true},
        {appKey, "CorvexAPI", {}, false},
        {"AppID\\CorvexAPI.EXE", std::nullopt, {{"AppID", AppId}}, false},
        {"CLSID", std::nullopt, {}, true},
    };
    // Each class adds eleven entries to the four above, so three classes make 37. For
    // CorvexAPI.Corvex the versioned name is "CorvexAPI.Corvex.1"; the plain name points to it
    // through CurVer, and both lead to the same class id.
    for (const auto& info : Classes) {
        const std::string progId = info.progId;
        const std::string versioned = progId + ".1";
        const std::string classKey = std::string("CLSID\\") + info.classId;
        const platform::automation::Script keys = {
            {versioned, info.description, {}, false},
            {versioned + "\\CLSID", info.classId, {}, false},
            {progId, info.description, {}, false},
            {progId + "\\CLSID", info.classId, {}, false},
            {progId + "\\CurVer", versioned, {}, false},
            {classKey, info.description, {{"AppID", AppId}}, false},
            {classKey + "\\ProgID", versioned, {}, false},
            {classKey + "\\VersionIndependentProgID", progId, {}, false},
            {classKey + "\\Programmable", std::nullopt, {}, false},
            {classKey + "\\LocalServer32", program.string(), {}, false},
            {classKey + "\\TypeLib", TypeLibId, {}, false},
        };
        script.insert(script.end(), keys.begin(), keys.end());
    }
    return script;
}

int Register(const std::filesystem::path& program)
{
    const bool records = platform::automation::ApplyScript(platform::registry::Store::Default(), RegistrationScript(program), false);
    // Runs even when the registry step failed, because the results are combined only afterwards.
    const bool activation = platform::automation::WriteActivationFile(BusName, program);
    return records && activation ? 0 : 1;
}

int Unregister()
{
    // The empty path changes only the LocalServer32 value; the key names are the same as those
    // Register wrote.
    const bool records = platform::automation::ApplyScript(platform::registry::Store::Default(), RegistrationScript({}), true);
    const bool activation = platform::automation::RemoveActivationFile(BusName);
    return records && activation ? 0 : 1;
}

}  // namespace engine_server
