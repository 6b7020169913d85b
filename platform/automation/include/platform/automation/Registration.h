#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/Store.h"

namespace platform::automation {

// The session bus's activation file of a bus name:
// $XDG_DATA_HOME/dbus-1/services/<bus name>.service (XDG_DATA_HOME defaulting
// to ~/.local/share). With it the bus starts the program on the first call.
// Empty when neither XDG_DATA_HOME nor HOME is set: then there is no place for
// it, and writing or removing it fails.
std::filesystem::path ActivationFilePath(const std::string& busName);
// Writes the file naming the program to start; false when it cannot be written.
bool WriteActivationFile(const std::string& busName, const std::filesystem::path& program);
// Removes it; true when it is gone afterwards.
bool RemoveActivationFile(const std::string& busName);

// One key of a registration script under HKEY_CLASSES_ROOT: its default value
// and named text values. Registering creates the key (and those above it) and
// sets the values; unregistering deletes the key with all below it, unless it
// is one that is never removed (a shared parent such as CLSID).
struct ScriptKey {
    std::string path;
    std::optional<std::string> defaultValue;
    std::vector<std::pair<std::string, std::string>> values;
    bool neverRemoved = false;
};
using Script = std::vector<ScriptKey>;

// Applies the script to the store, in order to register and in reverse order to
// unregister; false when a step failed (the steps after it still run).
bool ApplyScript(registry::Store& store, const Script& script, bool remove);

// The text value of a key, as the registry stores it.
registry::Value TextValue(const std::string& text);

}  // namespace platform::automation
