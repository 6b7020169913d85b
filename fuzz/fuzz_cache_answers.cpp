// The cache's writers fed with arbitrary web answers: the first byte picks the
// writer, the rest is the answer document's text (or the online-status block).
// Every writer must end in true or false, never crash, and leave the database usable.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "FuzzScratch.h"
#include "corvex/cache/Cache.h"
#include "ctl/XMLDocument.h"

namespace {

corvex::Cache& FuzzCache()
{
    static corvex::Cache* cache = [] {
        // The registry value that Open makes stays out of the user's folders.
        const std::filesystem::path& folder = fuzzing::ScratchFolder();
        setenv("ZARNO_HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        auto* opened = new corvex::Cache(":memory:");
        opened->Open();
        return opened;
    }();
    return *cache;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    corvex::Cache& cache = FuzzCache();
    const ctl::String owner = "0A1B2C3D-0000-4000-8000-00000000000A";
    ctl::XMLDocument answer;
    answer.size = 0;
    answer.Append(data + 1, static_cast<std::uint32_t>(size - 1));
    answer << '\0';
    switch (data[0] % 4) {
    case 0:
        cache.WriteAddressBook(owner, answer);
        break;
    case 1:
        cache.WriteContactCenterGroups(owner, answer);
        break;
    case 2:
        cache.WriteInbox(owner, answer);
        break;
    default: {
        ctl::MemoryBuffer block(data + 1, static_cast<std::uint32_t>(size - 1));
        cache.WriteOnlineStatus(static_cast<std::int32_t>(data[0]) - 8, block);
    }
    }
    corvex::Recordset book, inbox;
    if (!cache.ReadAddressBook(0, 1, 2, owner, book) || !cache.ReadInbox(owner, 6, inbox))
        __builtin_trap();
    return 0;
}
