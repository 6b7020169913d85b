// Settings files and the registry store are read from disk, where anything may
// have been written: neither reader may fail on any content, and the store must
// keep what it cannot read and give back exactly what it was given.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzScratch.h"
#include "ctl/InitializationFile.h"
#include "platform/registry/Store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path& dir = fuzzing::ScratchFolder();
    const std::string content(reinterpret_cast<const char*>(data), size);

    auto ini = dir / "Zarno.INI";
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << content;
    ctl::InitializationFile settings(ini.string());
    char area[20];
    for (const char* key : {"LogFilePath", "eGroupIncomingZQKMessages ", "DirectoryURL1", ""})
        settings.ReadString("Corvex", key, area, sizeof area);
    settings.ReadString("", "", area, 1);

    auto file = dir / "registry";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    platform::registry::Store store(file);
    store.GetValue(platform::registry::Root::CurrentUser, "Software\\Velmora\\Orvane", "UserID");
    const platform::registry::Value value{platform::registry::REG_SZ, std::vector<std::uint8_t>(data, data + std::min<std::size_t>(size, 300))};
    if (store.CreateKey(platform::registry::Root::CurrentUser, "Fuzz\\Key") &&
        store.SetValue(platform::registry::Root::CurrentUser, "Fuzz\\Key", content.substr(0, 40), value)) {
        platform::registry::Store reopened(file);
        auto back = reopened.GetValue(platform::registry::Root::CurrentUser, "Fuzz\\Key", content.substr(0, 40));
        if (!back || *back != value)
            std::abort();
    }
    return 0;
}
