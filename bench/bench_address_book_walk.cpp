// Walks a public address book of 100 000 entries over the bus, as the client
// lists it: for each index, GetUser, the entry's FirstName and Release. The
// engine serves the bus from a thread of this program; the entries are written
// straight into a cache of a temporary home.
//
// It needs a session bus of its own:
//   testsupport/with-session-bus build/default/bench/bench_address_book_walk
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sdbus-c++/sdbus-c++.h>

#include "corvex/shell/testing/EngineThread.h"
#include "corvex/shell/testing/UserDataDouble.h"
#include "corvex/shell/EngineServer.h"

namespace {

// The walk runs against a real engine in the same process: a temporary home is made, the engine
// starts on its thread, the entries go into its cache file over a separate SQLite connection, and
// only then does the client side connect. The client reaches the book in steps, from class factory
// to root object to book, each reply giving the path for the next proxy. Setup and the count check
// stay outside the timed loop.
constexpr const char* Root = "com.velmora.CorvexAPI.ICorvex";
constexpr const char* Book = "com.velmora.CorvexAPI.IPublicAddressBook";
constexpr const char* Unknown = "com.velmora.CorvexAPI.IUnknown";

// The program's files go to a temporary home, never the user's own.
std::filesystem::path MakeHome()
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array; the returned
    // path copies it before the array goes away.
    char pattern[] = "/tmp/bench-address-book.XXXXXX";
    const char* home = mkdtemp(pattern);
    if (!home)
        return {};
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "ZARNO_HOME"})
        setenv(variable, home, 1);
    return home;
}

// Six padded digits make text order equal number order: Entry000002 sorts before Entry000010,
// where Entry10 would sort before Entry2. Fill writes these names and the walk expects them back
// by index.
std::string FirstName(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "Entry%06d", n);
    return text;
}

// The entries, inserted in a shuffled order so that the book's own order is
// what the walk sees.
bool Fill(const std::filesystem::path& cache, int count)
{
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 1);
    // The fixed seed gives the same insertion order on each run.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    sqlite3* db = nullptr;
    if (sqlite3_open(cache.c_str(), &db) != SQLITE_OK)
        return false;
    sqlite3_stmt* insert = nullptr;
    // One transaction spans all the inserts, so SQLite does not commit each row on its own. The
    // table is not created here and must already exist.
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db,
                                 "INSERT INTO AddressBook(UserID, OwnerID, EntryType, FirstName, LastName, EMail1, "
                                 "OnlineStatus) VALUES(?, '00000000-0000-0000-0000-000000000000', 1, ?, 'Walker', "
                                 "'walk@example.com', 1)",
                                 -1, &insert, nullptr) == SQLITE_OK;
    for (int n : order) {
        if (!ok)
            break;
        // An id is 36 characters and a terminator; n = 42 ends in 000000000042.
        char id[40];
        std::snprintf(id, sizeof id, "00000000-0000-0000-0000-%012d", n);
        const std::string name = FirstName(n);
        // SQLITE_TRANSIENT has SQLite copy the text, since both buffers last only for this turn of
        // the loop.
        sqlite3_bind_text(insert, 1, id, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    // The statement must be finalized before the close, which otherwise refuses with SQLITE_BUSY.
    // After a failed insert COMMIT is skipped, and closing rolls the rows back.
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

void BM_WalkPublicAddressBook(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        state.SkipWithError("needs a session bus: run it under testsupport/with-session-bus");
        return;
    }
    const std::filesystem::path home = MakeHome();
    {
        // This scope ends the proxies, the connection and the engine, in that order, before the
        // home is removed.
        bustest::EngineThread engine;
        const bool started = engine.Start([](corvex::EngineModule& module, platform::automation::Server&) {
            module.SetUserDataReader(bustest::UserDataDouble::Reader());
        });
        // Fill comes second because it needs the cache path and table of a started engine.
        if (!started || !Fill(engine.Module().GetCache().path(), count)) {
            state.SkipWithError("the engine or its cache did not come up");
            return;
        }

        auto connection = sdbus::createSessionBusConnection();
        auto factory = sdbus::createProxy(*connection, engine_server::BusName, engine_server::RootPath);
        sdbus::ObjectPath root;
        factory->callMethod("CreateInstance")
            .onInterface("com.velmora.CorvexAPI.IClassFactory")
            .withArguments(std::string("CorvexAPI.Corvex"))
            .storeResultsTo(root);
        sdbus::ObjectPath bookPath;
        sdbus::createProxy(*connection, engine_server::BusName, root)
            ->callMethod("PublicAddressBook")
            .onInterface(Root)
            .storeResultsTo(bookPath);
        auto book = sdbus::createProxy(*connection, engine_server::BusName, bookPath);
        // A short book would make the walk time fewer entries than it reports.
        if (book->getProperty("Count").onInterface(Book).get<std::int32_t>() != count) {
            state.SkipWithError("the book does not hold every entry");
            return;
        }

        for (auto _ : state) {
            // Indexes run from 1 to count. Each entry costs three blocking calls, so 100000
            // entries make 300000.
            for (std::int32_t index = 1; index <= count; ++index) {
                sdbus::ObjectPath userPath;
                book->callMethod("GetUser").onInterface(Book).withArguments(index).storeResultsTo(userPath);
                auto user = sdbus::createProxy(*connection, engine_server::BusName, userPath);
                const auto name = user->getProperty("FirstName")
                                      .onInterface(bustest::UserDataDouble::Interface)
                                      .get<std::string>();
                user->callMethod("Release").onInterface(Unknown);
                // Index 42 must give Entry000042. Ids and first names rise together, so a book
                // sorted on either passes, while one in insertion order fails.
                if (name != FirstName(index)) {
                    state.SkipWithError(("entry " + std::to_string(index) + " is out of order").c_str());
                    break;
                }
            }
        }
        state.SetItemsProcessed(state.iterations() * count);
        state.counters["entries"] = count;
    }
    std::filesystem::remove_all(home);
}

// One iteration is already a full walk. Real time is used because the engine's work is done on
// another thread, which the calling thread's CPU time would miss.
BENCHMARK(BM_WalkPublicAddressBook)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
