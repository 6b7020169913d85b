// The cache's writer and reader for a directory answer of n entries: how long a
// public-address-book refresh holds the cache, and how long the book takes to open.
// The 1000-entry figure is the anchor of the 10000-entry one.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "corvex/cache/Cache.h"
#include "ctl/XMLDocument.h"

namespace {

// Keeps the benchmark's registry value and database out of the user's folders.
std::filesystem::path BenchFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path path = std::filesystem::temp_directory_path() / "zarno-cache-bench";
        std::filesystem::create_directories(path);
        setenv("ZARNO_HOME", path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
        setenv("XDG_DATA_HOME", path.c_str(), 1);
        return path;
    }();
    return folder;
}

const ctl::String kOwner = "0A1B2C3D-0000-4000-8000-00000000000A";

// The directory answer of n entries. Its text is written in one go: setting its
// tens of thousands of values one by one would search the growing text each time.
ctl::XMLDocument Answer(int entries)
{
    std::string text = "<?xml version=\"1.0\" ?><VMXML>";
    const auto add = [&text](const std::string& key, const std::string& value) {
        text += "<" + key + ">" + value + "</" + key + ">";
    };
    add("USER.COUNT", std::to_string(entries));
    ctl::String value;
    for (int i = 1; i <= entries; ++i) {
        const std::string index = "." + std::to_string(i);
        value.Format("%08X-1111-4111-8111-111111111111", i);
        add("USER.ID" + index, value);
        for (const char* name : {"USER.FNAME", "USER.LNAME", "USER.ADDR", "USER.CITY", "USER.STATE", "USER.ZIP",
                                 "USER.HPH", "USER.CPH", "USER.BPH", "USER.FAX", "USER.EML"}) {
            value.Format("%s value %d", name, (i * 7919) % entries);
            add(name + index, value);
        }
    }
    add("DEP.COUNT", "0");
    add("LINK.COUNT", "0");
    text += "</VMXML>";
    ctl::XMLDocument answer;
    answer.size = 0;
    answer.MemoryBuffer::Append(text.c_str(), static_cast<std::uint32_t>(text.size() + 1));
    return answer;
}

void BM_WriteAddressBook(benchmark::State& state)
{
    corvex::Cache cache(BenchFolder() / "write.db");
    cache.Open();
    ctl::XMLDocument answer = Answer(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.WriteAddressBook(kOwner, answer));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Writing 10000 entries should take no more than about ten times 1000.
BENCHMARK(BM_WriteAddressBook)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReadAddressBookByLastName(benchmark::State& state)
{
    corvex::Cache cache(BenchFolder() / "read.db");
    cache.Open();
    cache.WriteAddressBook(kOwner, Answer(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        corvex::Recordset rows;
        benchmark::DoNotOptimize(cache.ReadAddressBook(0, 1, 2, kOwner, rows));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadAddressBookByLastName)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
