/*
 * Keeps two records by which a program can be found: the bus's activation file and the registry
 * keys of a script. Writing and removing the file take its path from the same function, so they
 * meet at one place while the environment stays unchanged. Failures come back as false.
 */
#include "platform/automation/Registration.h"

#include <cstdlib>
#include <system_error>

#include "platform/places/FileText.h"

namespace platform::automation {

std::filesystem::path ActivationFilePath(const std::string& busName)
{
    std::filesystem::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = std::filesystem::path(home) / ".local" / "share";
    else
        return {};  // a shared folder such as /tmp is no place for it
    return data / "dbus-1" / "services" / (busName + ".service");
}

bool WriteActivationFile(const std::string& busName, const std::filesystem::path& program)
{
    const auto path = ActivationFilePath(busName);
    const std::string text = "[D-BUS Service]\nName=" + busName + "\nExec=" + program.string() + "\n";
    return !path.empty() && places::ReplaceFileText(path, text);
}

bool RemoveActivationFile(const std::string& busName)
{
    const auto path = ActivationFilePath(busName);
    std::error_code error;
    if (!path.empty())
        std::filesystem::remove(path, error);
    // Removing a file that does not exist sets no error, so a second removal also returns true.
    return !path.empty() && !error;
}

registry::Value TextValue(const std::string& text)
{
    registry::Value value;
    value.type = registry::REG_SZ;
    value.data.assign(text.begin(), text.end());
    // The stored data ends with a zero: Test Class, ten characters, gives eleven elements.
    value.data.push_back(0);
    return value;
}

bool ApplyScript(registry::Store& store, const Script& script, bool remove)
{
    using registry::Root;
    // Below, the store call stands to the left of ok, so an earlier failure cannot short-circuit
    // the later calls.
    bool ok = true;
    if (remove) {
        // Going backwards removes a key before the parent listed ahead of it; a key already gone
        // is skipped and counts as no failure.
        for (auto key = script.rbegin(); key != script.rend(); ++key)
            if (!key->neverRemoved && store.KeyExists(Root::ClassesRoot, key->path))
                ok = store.DeleteKey(Root::ClassesRoot, key->path) && ok;
        return ok;
    }
    for (const auto& key : script) {
        if (!store.CreateKey(Root::ClassesRoot, key.path)) {
            ok = false;
            continue;
        }
        if (key.defaultValue)
            ok = store.SetValue(Root::ClassesRoot, key.path, "", TextValue(*key.defaultValue)) && ok;
        for (const auto& [name, text] : key.values)
            ok = store.SetValue(Root::ClassesRoot, key.path, name, TextValue(text)) && ok;
    }
    return ok;
}

}  // namespace platform::automation
