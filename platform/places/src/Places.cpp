/*
 * Works out folders from the environment, without creating them or checking that they exist. The
 * XDG folders fall back to a path below Home, which itself falls back from HOME to the user
 * database and then to the root folder.
 */
#include "platform/places/Places.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::places {

namespace {

// An environment value that is set and absolute; relative XDG values are to be
// ignored, as the base directory rules say.
const char* AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

std::filesystem::path Home() {
    if (const char* home = AbsoluteEnv("HOME")) {
        return home;
    }
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/";
}

std::filesystem::path XdgBase(const char* variable, const char* fallbackBelowHome) {
    if (const char* value = AbsoluteEnv(variable)) {
        return value;
    }
    return Home() / fallbackBelowHome;
}

}  // namespace

std::filesystem::path WindowsDirectory() {
    // Any value that is not empty counts, even a relative one, unlike the XDG variables.
    if (const char* home = std::getenv("ZARNO_HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    return XdgBase("XDG_CONFIG_HOME", ".config") / "zarno";
}

std::filesystem::path LogDirectory() { return XdgBase("XDG_STATE_HOME", ".local/state") / "zarno" / "log"; }

std::filesystem::path ProgramFolder() {
    std::error_code error;
    // On Linux this link leads to the running executable; the error_code form reports failure
    // without throwing.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace platform::places
