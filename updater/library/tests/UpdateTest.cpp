/*
 * Takes the update library through whole runs by way of its exported entry points. A test puts an
 * archive on a local FTP server, and the fixture writes the settings file and asks
 * DllGetClassObject for an update object. Run() connects a sink, starts the update and turns the
 * message loop, through which the events arrive, until the sink's completion event ends it. What
 * is compared is the order of events, the installed files and what is left in the stage folder.
 * The last tests need no server and look at the class objects, the registry records and the
 * exported symbols.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"
#include "UpdateEvents.h"
#include "platform/msgloop/MessageLoop.h"
#include "platform/places/Places.h"
#include "platform/registry/Store.h"
#include "renewick/Renewick.h"
#include "testbed/ftp/ScriptedFtpServer.h"
#include "testbed/ftp/VsftpdServer.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace renewick;
using updatertest::Contents;
using updatertest::RecordingSink;

const std::string kOldReadme = "the old readme\n";
const std::string kNewReadme = "the new readme\n";
// What the default version "1.0.0043.0" of Create() leads to: dots become underscores and 0043
// loses its leading zeros.
const std::string kVersioned = "Upg_1_0_43_0.cmp";
// Follows the code in the completion line, hence the space in front. The same message is expected
// after a success and after a failure.
const std::string kCompleted = " Evo me papak";

std::string Upgrade(const std::string& name)
{
    return Contents(fs::path(UPGRADE_DIR) / (name + ".cmp"));
}

void WriteFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Releases an Update with the scope.
struct Held {
    IUpdate* object = nullptr;
    Held() = default;
    // Empties the source, so that the reference is released once. The declared move also removes
    // copying, and assignment is deleted, so a held reference is not lost to an assignment.
    Held(Held&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    Held& operator=(Held&&) = delete;
    ~Held()
    {
        if (object)
            object->Release();
    }
    IUpdate* operator->() const { return object; }
};

// The members are public because the arrange functions in FailuresBeforeTheInstall reach them
// through an UpdateTest reference, which protected access would not allow from the class of a
// test. The paths are built from dirs, so they stay declared below it.
class UpdateTest : public ::testing::Test {
public:
    testbed::VsftpdServer server;
    testsupport::TempDir dirs;
    fs::path stage = dirs / "stage";
    fs::path doc = dirs / "doc";
    fs::path lib = dirs / "lib";
    fs::path bin = dirs / "bin";
    fs::path marker = dirs / "marker.txt";
    std::map<std::string, std::string> settings;

    // Leaves the stage folder uncreated, since making it is the library's task. Can be called
    // again within a test: the folders may exist already, and the readme and the settings return
    // to their first state.
    void SetUp() override
    {
        for (const fs::path& folder : {doc, lib, bin})
            fs::create_directories(folder);
        WriteFile(doc / "readme.txt", kOldReadme);
        settings = {
            {"DownloadPath", "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/"},
            {"StagePath", stage.string()},
            {"DocDir", doc.string()},
            {"LibDir", lib.string()},
            {"BinDir", bin.string()},
        };
        // Both test registrations, the module and the program, read these variables, so the
        // process environment carries the marker's path and the order to fail.
        setenv("RENEWICK_TEST_MARKER", marker.c_str(), 1);
        unsetenv("RENEWICK_TEST_FAIL");
    }

    // Runs after the test's own objects are gone, so an update still held or running fails the
    // test here.
    void TearDown() override { EXPECT_EQ(DllCanUnloadNow(), platform::automation::S_OK); }

    // The library reads its settings from this one file, so a changed map has no effect until it
    // is written again; Create() does that before it asks for the object.
    void WriteSettings() const
    {
        std::string text = "[Corvex]\n";
        for (const auto& [key, value] : settings)
            text += key + "=" + value + "\n";
        WriteFile(platform::places::WindowsDirectory() / "Zarno.INI", text);
    }

    Held Create(const char* version = "1.0.0043.0")
    {
        WriteSettings();
        Held update;
        // The reference arrives through the bare pointer, and Held releases it from then on.
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(DllGetClassObject(kProgId, &update.object), platform::automation::S_OK);
        if (update.object)
            update->put_CurrentVersion(version);
        return update;
    }

    // One run to its completion, with the events in the order they came.
    std::vector<std::string> Run(IUpdate* update, RecordingSink& sink)
    {
        std::uint32_t cookie = 0;
        EXPECT_EQ(update->Advise(&sink, &cookie), platform::automation::S_OK);
        // Without a started run no completion would come and the loop would not end, so it is
        // entered only when started is true.
        bool started = false;
        EXPECT_EQ(update->Start(&started), platform::automation::S_OK);
        EXPECT_TRUE(started);
        if (started)
            platform::msgloop::RunMessageLoop();
        // The sink may be a local of the caller, so the update must let go of it before this
        // returns.
        update->Unadvise(cookie);
        return sink.events;
    }

    std::vector<std::string> Run(IUpdate* update)
    {
        RecordingSink sink;
        return Run(update, sink);
    }

    std::string Installed(const std::string& name) const { return fs::exists(doc / name) ? Contents(doc / name) : ""; }
};

TEST_F(UpdateTest, AnUpgradeIsDownloadedUnpackedInstalledAndRegistered)
{
    const std::string archive = Upgrade("full");
    server.AddFile(kVersioned, archive);
    Held update = Create();
    RecordingSink sink;
    const std::vector<std::string> events = Run(update.object, sink);

    EXPECT_EQ(events, (std::vector<std::string>{
                          "UpdateStarted", "DownloadStarted " + kVersioned + " " + std::to_string(archive.size()),
                          "Progress", "DownloadCompleted", "UnpackStarted", "UnpackCompleted", "RegisterComponents",
                          "Completed 1" + kCompleted}));
    // One report a block of at most 16384 bytes, ending with the whole.
    ASSERT_FALSE(sink.progress.empty());
    EXPECT_EQ(sink.progress.back(), static_cast<std::int32_t>(archive.size()));
    std::int32_t before = 0;
    for (std::int32_t position : sink.progress) {
        EXPECT_GT(position, before);
        EXPECT_LE(position - before, 16384);
        before = position;
    }

    EXPECT_EQ(Installed("readme.txt"), kNewReadme);
    EXPECT_EQ(Contents(lib / "libRegister.so"), Contents(RENEWICK_TEST_MODULE));
    EXPECT_EQ(access((bin / "RegisterProgram").c_str(), X_OK), 0);
    EXPECT_EQ(Contents(marker), "module\nprogram -RegServer\n");
    // The archive, the unpacked files and the install list are gone; no old
    // copy is left beside an installed file.
    EXPECT_TRUE(fs::is_empty(stage));
    // The stage folder, where the archive was unpacked, was nobody else's.
    EXPECT_EQ(fs::status(stage).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(doc / "readme.txt.renewick-old"));
    // A replaced file keeps its mode.
    EXPECT_EQ(fs::status(doc / "readme.txt").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(UpdateTest, TheArchiveOfTheInstalledVersionWinsWhereverItIsListed)
{
    struct Case {
        const char* version;
        std::vector<std::string> listed;
        std::string chosen;  // empty: none, the run fails with ECFailedToFindFiles
    };
    // A name made from the version wins over UpgFull.cmp in either order of listing, and an
    // archive for another version is passed over. A version that cannot be read counts as four
    // zeros, hence Upg_0_0_0_0.cmp.
    const std::vector<Case> cases = {
        {"1.0.0043.0", {"UpgFull.cmp", kVersioned}, kVersioned},
        {"1.0.0043.0", {kVersioned, "UpgFull.cmp"}, kVersioned},
        {"1.0.0043.0", {"UpgFull.cmp", "Upg_1_0_42_0.cmp"}, "UpgFull.cmp"},
        {"not a version", {"Upg_0_0_0_0.cmp", "UpgFull.cmp"}, "Upg_0_0_0_0.cmp"},
        // Names are compared whole, and in their case.
        {"1.0.0043.0", {"xUpg_1_0_43_0.cmp", "upgfull.cmp", "UpgFull.cmp.cmp"}, ""},
        {"1.0.0043.0", {}, ""},
    };
    // An archive that installs nothing and still succeeds, which keeps a row down to the choice of
    // the name.
    const std::string archive = Upgrade("empty-list");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version + std::string(" ") + (c.listed.empty() ? "" : c.listed.front()));
        for (const auto& entry : fs::directory_iterator(server.Root()))
            fs::remove(entry.path());
        for (const std::string& name : c.listed)
            server.AddFile(name, archive);
        Held update = Create(c.version);
        const std::vector<std::string> events = Run(update.object);
        if (c.chosen.empty()) {
            EXPECT_EQ(events, (std::vector<std::string>{"UpdateStarted", "Completed 5" + kCompleted}));
        } else {
            ASSERT_GE(events.size(), 2u);
            EXPECT_EQ(events[1], "DownloadStarted " + c.chosen + " " + std::to_string(archive.size()));
            EXPECT_EQ(events.back(), "Completed 1" + kCompleted);
        }
    }
}

// What an archive's install list does to the installed files, and what a
// failure leaves: the old files and links, whole, and nothing written outside.
TEST_F(UpdateTest, InstallListsAndTheirFailures)
{
    struct Case {
        const char* upgrade;
        const char* fail;  // which registration fails, if any
        int code;
        std::string readme;  // doc/readme.txt afterwards
        bool toolInstalled;
        bool stageLink = false;  // the archive's name in the stage folder is a link to elsewhere
    };
    // The installation holds a link beside its files; it points outside.
    const fs::path outside = dirs / "outside";
    const fs::path target = outside / "target.txt";
    const std::string kTarget = "the link's target\n";
    fs::create_directories(outside);
    // In the rows that end in a failure, the readme has to be back at its old text even when the
    // list had already replaced it. "full" with "module" is such a case: the module's entry point
    // returns a failure, the code is ECFailedToRegisterModule and neither the module nor the
    // program stays.
    const std::vector<Case> cases = {
        // A link that the list replaces, or a name it lists twice, then a
        // failing registration: each name is put back as it was.
        {"link-then-fails", "program", ECFailedToRegisterModule, kOldReadme, false},
        {"twice-then-fails", "program", ECFailedToRegisterModule, kOldReadme, false},
        {"twice", nullptr, ECSucceeded, kNewReadme, false},
        // The download replaces the link in the stage folder; its target stays.
        {"blanks", nullptr, ECSucceeded, kNewReadme, false, true},
        {"no-list", nullptr, ECInvalidArchive, kOldReadme, false},
        {"traversal", nullptr, ECFailedToCopyFiles, kOldReadme, false},
        {"backslash-traversal", nullptr, ECFailedToCopyFiles, kOldReadme, false},
        {"absolute", nullptr, ECFailedToCopyFiles, kOldReadme, false},
        {"not-in-archive", nullptr, ECFailedToCopyFiles, kOldReadme, false},
        // The second record's key is missing: the first file is put back.
        {"second-fails", nullptr, ECFailedToCopyFiles, kOldReadme, false},
        {"program-after-copy", "program", ECFailedToRegisterModule, kOldReadme, false},
        {"full", "module", ECFailedToRegisterModule, kOldReadme, false},
        {"empty-list", nullptr, ECSucceeded, kOldReadme, false},
        {"lf-only", nullptr, ECSucceeded, kOldReadme, false},
        {"last-unended", nullptr, ECSucceeded, kNewReadme, false},
        {"nul-ends", nullptr, ECSucceeded, kNewReadme, false},
        {"blanks", nullptr, ECSucceeded, kNewReadme, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upgrade);
        // The installation is shared by the rows, so each one starts from the same state: old
        // readme, fresh link and target, no files in the stage folder and none of the three files
        // removed below.
        WriteFile(doc / "readme.txt", kOldReadme);
        WriteFile(target, kTarget);
        fs::remove(doc / "link.txt");
        fs::create_symlink(target, doc / "link.txt");
        fs::remove_all(stage);
        if (c.stageLink) {
            fs::create_directories(stage);
            // The download is due to arrive under this name. Written through the link it would
            // change target.txt, which the check on kTarget below would show.
            fs::create_symlink(target, stage / kVersioned);
        }
        fs::remove(doc / "tool.bin");
        fs::remove(bin / "RegisterProgram");
        fs::remove(lib / "libRegister.so");
        if (c.fail)
            setenv("RENEWICK_TEST_FAIL", c.fail, 1);
        else
            unsetenv("RENEWICK_TEST_FAIL");
        for (const auto& entry : fs::directory_iterator(server.Root()))
            fs::remove(entry.path());
        server.AddFile(kVersioned, Upgrade(c.upgrade));

        Held update = Create();
        const std::vector<std::string> events = Run(update.object);
        EXPECT_EQ(events.back(), "Completed " + std::to_string(c.code) + kCompleted);
        EXPECT_EQ(Installed("readme.txt"), c.readme);
        EXPECT_EQ(fs::exists(doc / "tool.bin"), c.toolInstalled);
        // No row leaves either file: where a list brought them, the failing registration has to
        // take them away again.
        EXPECT_FALSE(fs::exists(bin / "RegisterProgram"));
        EXPECT_FALSE(fs::exists(lib / "libRegister.so"));
        // With an error code, read_symlink gives an empty path for a file that is no link, so the
        // comparison fails instead of an exception ending the test.
        std::error_code notALink;
        EXPECT_EQ(fs::read_symlink(doc / "link.txt", notALink), target);
        EXPECT_EQ(Contents(target), kTarget);
        // Nothing is left beside the installed files, nor outside.
        std::vector<std::string> names;
        for (const fs::path& folder : {doc, outside})
            for (const auto& entry : fs::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order. The expected names are in sorted order already,
        // and tool.bin goes at the end.
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = {"link.txt", "readme.txt", "target.txt"};
        if (c.toolInstalled)
            expected.push_back("tool.bin");
        EXPECT_EQ(names, expected);
        // Success and failure alike clear the stage folder here, unlike an archive that cannot be
        // decompressed, which is left there.
        EXPECT_TRUE(fs::is_empty(stage));
    }
}

// Failures before the install: the code, the events, and nothing installed.
TEST_F(UpdateTest, FailuresBeforeTheInstall)
{
    struct Case {
        const char* name;
        // Runs after SetUp() and before Create(), so it can still change both the settings and
        // what the server offers.
        std::function<void(UpdateTest&)> arrange;
        int code;
        std::vector<std::string> events;
        bool archiveLeft;  // the archive stays in the stage directory
    };
    const std::string corruptSize = std::to_string(Upgrade("corrupt").size());
    const std::vector<Case> cases = {
        {"corrupt block",
         [](UpdateTest& t) { t.server.AddFile(kVersioned, Upgrade("corrupt")); },
         ECFailedToDecompress,
         {"UpdateStarted", "DownloadStarted " + kVersioned + " " + corruptSize, "Progress", "DownloadCompleted",
          "UnpackStarted"},
         true},
        {"no stage path",
         [](UpdateTest& t) { t.settings["StagePath"] = ""; },
         ECFailedToCreateStageDir,
         {"UpdateStarted"},
         false},
        {"relative stage path",
         [](UpdateTest& t) { t.settings["StagePath"] = "stage"; },
         ECFailedToCreateStageDir,
         {"UpdateStarted"},
         false},
        {"no download path",
         [](UpdateTest& t) { t.settings.erase("DownloadPath"); },
         ECInvalidURL,
         {"UpdateStarted"},
         false},
        {"nothing to download", [](UpdateTest&) {}, ECFailedToFindFiles, {"UpdateStarted"}, false},
        {"no server",
         [](UpdateTest& t) {
             // A port nobody listens on: one that was just free.
             testbed::ScriptedFtpServer gone({});
             // The server goes away with the end of this function, before the run is started.
             t.settings["DownloadPath"] = "ftp://127.0.0.1:" + std::to_string(gone.Port());
         },
         ECCanNotOpenInternetConnection,
         {"UpdateStarted"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand to bring back settings that the row before emptied or erased.
        SetUp();
        for (const auto& entry : fs::directory_iterator(server.Root()))
            fs::remove(entry.path());
        fs::remove_all(stage);
        c.arrange(*this);
        Held update = Create();
        std::vector<std::string> expected = c.events;
        expected.push_back("Completed " + std::to_string(c.code) + kCompleted);
        EXPECT_EQ(Run(update.object), expected);
        EXPECT_EQ(Installed("readme.txt"), kOldReadme);
        EXPECT_EQ(fs::exists(stage / kVersioned), c.archiveLeft);
    }
}

TEST_F(UpdateTest, AnArchiveNotAsLongAsListedIsNotUnpacked)
{
    struct Case {
        const char* what;
        testbed::FtpScript::Fault fault;
        std::size_t listedSize;  // 0: the true size
        int code;
    };
    const std::string archive = Upgrade("full");
    // A transfer that breaks off counts as not having the file, ECFailedToFindFiles; one that is
    // whole but one byte off the listed size counts as a bad archive, ECInvalidArchive. A
    // difference in either direction is enough.
    const std::vector<Case> cases = {
        // The transfer itself ends short of the size the server gave for it.
        {"short transfer", testbed::FtpScript::ShortFile, 0, ECFailedToFindFiles},
        // Whole on the wire, but not the file the listing announced.
        {"listed longer", testbed::FtpScript::None, archive.size() + 1, ECInvalidArchive},
        {"listed shorter", testbed::FtpScript::None, archive.size() - 1, ECInvalidArchive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testbed::FtpScript script;
        script.files[kVersioned] = archive;
        script.fault = c.fault;
        if (c.listedSize)
            script.listedSizes[kVersioned] = c.listedSize;
        testbed::ScriptedFtpServer scripted(script);
        settings["DownloadPath"] = "ftp://127.0.0.1:" + std::to_string(scripted.Port());
        Held update = Create();
        const std::vector<std::string> events = Run(update.object);
        EXPECT_EQ(events.back(), "Completed " + std::to_string(c.code) + kCompleted);
        // The length is checked before the download is announced as complete.
        EXPECT_EQ(std::find(events.begin(), events.end(), "DownloadCompleted"), events.end());
        EXPECT_TRUE(!fs::exists(stage) || fs::is_empty(stage));
        EXPECT_EQ(Installed("readme.txt"), kOldReadme);
    }
}

TEST_F(UpdateTest, AStopEndsTheDownloadAfterTheCurrentBlock)
{
    // The server holds the transfer halfway until the stop has been asked, so
    // the next block is the one that sees it.
    std::promise<void> stopped;
    // A shared future can be copied with the lambda that holds it, and so with the script; a plain
    // future can only be moved.
    std::shared_future<void> gate = stopped.get_future().share();
    // A promise can be set once and throws the second time, while open() is called at each
    // progress event and once more after the run.
    bool opened = false;
    auto open = [&] {
        if (!opened) {
            opened = true;
            stopped.set_value();
        }
    };
    testbed::FtpScript script;
    script.files[kVersioned] = Upgrade("large");
    script.midFile = [gate] { gate.wait(); };
    testbed::ScriptedFtpServer scripted(script);
    settings["DownloadPath"] = "ftp://127.0.0.1:" + std::to_string(scripted.Port());

    Held update = Create();
    RecordingSink sink;
    sink.onEvent = [&](const std::string& line) {
        if (line == "Progress") {
            // The stop comes before the gate opens. The other way round, the rest of the file
            // could arrive before the library knew of the stop.
            update->Stop();
            open();
        }
    };
    const std::vector<std::string> events = Run(update.object, sink);
    // Frees the server's transfer if no progress event ever did.
    open();
    EXPECT_EQ(events.back(), "Completed 6" + kCompleted);
    EXPECT_EQ(std::find(events.begin(), events.end(), "DownloadCompleted"), events.end());
    EXPECT_LT(sink.progress.back(), static_cast<std::int32_t>(script.files[kVersioned].size()));
    EXPECT_FALSE(fs::exists(stage / kVersioned));
    EXPECT_EQ(Installed("big.bin"), "");
}

TEST_F(UpdateTest, StartRunsOneUpdateAtATime)
{
    server.AddFile(kVersioned, Upgrade("empty-list"));
    Held update = Create();
    // A refused call must not begin a run, or the Start below would find the update busy.
    EXPECT_EQ(update->Start(nullptr), platform::automation::E_POINTER);

    // A stop asked before the start does not reach the run.
    update->Stop();
    RecordingSink sink;
    std::uint32_t cookie = 0;
    update->Advise(&sink, &cookie);
    bool started = false;
    ASSERT_EQ(update->Start(&started), platform::automation::S_OK);
    ASSERT_TRUE(started);
    // Set to true so that the false below can only come from the call. A second start is no error:
    // it returns S_OK and says that nothing was started.
    bool again = true;
    EXPECT_EQ(update->Start(&again), platform::automation::S_OK);
    EXPECT_FALSE(again);
    platform::msgloop::RunMessageLoop();
    EXPECT_EQ(sink.events.back(), "Completed 1" + kCompleted);
    EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(), "UpdateStarted"), 1);

    // Idle again: a second run, this time without sinks, which simply runs.
    update->Unadvise(cookie);
    // No loop is turned for this run. The release at the end of the test waits for it, and
    // TearDown() then finds the library idle.
    ASSERT_EQ(update->Start(&started), platform::automation::S_OK);
    EXPECT_TRUE(started);
}

TEST_F(UpdateTest, EverySinkGetsTheEventsAndAFailingOneStopsNobody)
{
    server.AddFile(kVersioned, Upgrade("empty-list"));
    Held update = Create();
    RecordingSink throwing;
    // The sink records a line before it calls this, so its list stays complete. At the completion
    // event the exception comes before PostQuitMessage, so this sink cannot end the loop.
    throwing.onEvent = [](const std::string&) { throw std::runtime_error("sink failed"); };
    RecordingSink second;
    std::uint32_t cookie = 0;
    update->Advise(&throwing, &cookie);
    const std::vector<std::string> events = Run(update.object, second);
    EXPECT_EQ(events.back(), "Completed 1" + kCompleted);
    // The loop ended with the second sink's completion, after the first one's.
    EXPECT_EQ(throwing.events, second.events);
    EXPECT_EQ(update->Unadvise(cookie), platform::automation::S_OK);
    EXPECT_EQ(update->Unadvise(cookie), platform::automation::E_INVALIDARG);
}

TEST_F(UpdateTest, ReleasingDuringARunWaitsForItsEndAndDeliversNothing)
{
    server.AddFile(kVersioned, Upgrade("large"));
    WriteSettings();
    IUpdate* update = nullptr;
    ASSERT_EQ(DllGetClassObject(kClassId, &update), platform::automation::S_OK);
    update->put_CurrentVersion("1.0.0043.0");
    RecordingSink sink;
    std::uint32_t cookie = 0;
    update->Advise(&sink, &cookie);
    bool started = false;
    update->Start(&started);
    ASSERT_TRUE(started);
    EXPECT_EQ(DllCanUnloadNow(), platform::automation::S_FALSE);
    // Waits for the worker to end; the zero says that this was the last reference.
    EXPECT_EQ(update->Release(), 0u);
    // The run has ended (its worker is gone) and its messages went with the
    // window.
    EXPECT_EQ(DllCanUnloadNow(), platform::automation::S_OK);
    // Dispatches whatever is still queued, since an event left over for the sink would only reach
    // it this way. The loop was not run before, so an empty list means that no event was delivered
    // at all.
    platform::msgloop::Message message;
    while (platform::msgloop::PeekMessage(message))
        platform::msgloop::DispatchMessage(message);
    EXPECT_TRUE(sink.events.empty());
    EXPECT_FALSE(fs::exists(stage / kVersioned));
}

TEST_F(UpdateTest, PropertiesAndTheServerFromTheSettings)
{
    // The scheme and the path are dropped, the host is put in small letters and the port stays.
    settings["DownloadPath"] = "FTP://Updates.Example.COM:2121/Some/Path";
    Held update = Create();
    std::string text;
    EXPECT_EQ(update->get_DownloadServer(&text), platform::automation::S_OK);
    EXPECT_EQ(text, "updates.example.com:2121");
    EXPECT_EQ(update->get_DownloadServer(nullptr), platform::automation::E_POINTER);
    update->put_AvailableVersion("1.0.0044.0");
    update->get_AvailableVersion(&text);
    EXPECT_EQ(text, "1.0.0044.0");
    update->put_AvailableVersion(nullptr);
    update->get_AvailableVersion(&text);
    EXPECT_EQ(text, "");
    update->get_CurrentVersion(&text);
    EXPECT_EQ(text, "1.0.0043.0");

    settings.erase("DownloadPath");
    Held without = Create();
    without->get_DownloadServer(&text);
    EXPECT_EQ(text, "");
}

TEST_F(UpdateTest, StartOrvaneStartsTheClientWithoutWaiting)
{
    const fs::path programs = dirs / "programs";
    fs::create_directories(programs);
    const fs::path fifo = dirs / "started";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The shell blocks when it opens the pipe until someone reads, and the reader below opens it
    // after StartOrvane has returned. A StartOrvane that waited for the program to end would
    // therefore hang.
    WriteFile(programs / "Orvane", "#!/bin/sh\necho started > \"" + fifo.string() + "\"\nsleep 1\n");
    fs::permissions(programs / "Orvane", fs::perms::owner_all);

    settings["OrvanePath"] = programs.string();
    Held update = Create();
    bool started = false;
    EXPECT_EQ(update->StartOrvane(&started), platform::automation::S_OK);
    EXPECT_TRUE(started);
    // The program runs: it writes to the pipe, which blocks until it does.
    std::ifstream in(fifo);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "started");

    settings["OrvanePath"] = (dirs / "nowhere").string();
    Held missing = Create();
    // A program that cannot be started is reported through started, which was true before this
    // call, and not through the result.
    EXPECT_EQ(missing->StartOrvane(&started), platform::automation::S_OK);
    EXPECT_FALSE(started);
    EXPECT_EQ(missing->StartOrvane(nullptr), platform::automation::E_POINTER);
}

TEST(RenewickLibraryTest, ClassObjectsForTheClassAndItsProgIdsOnly)
{
    for (const char* name : {kClassId, "{d7f5ba02-1c47-4381-9798-7ce1bdfcd865}", kProgId, kVersionedProgId}) {
        Held update;
        EXPECT_EQ(DllGetClassObject(name, &update.object), platform::automation::S_OK) << name;
        EXPECT_NE(update.object, nullptr);
    }
    // An arbitrary value other than null, so that the null below is known to be written by the
    // failing call. It is not dereferenced.
    IUpdate* none = reinterpret_cast<IUpdate*>(1);
    EXPECT_EQ(DllGetClassObject("Renewick.Other", &none), platform::automation::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(DllGetClassObject(nullptr, &none), platform::automation::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(DllGetClassObject(kProgId, nullptr), platform::automation::E_POINTER);
    EXPECT_EQ(DllCanUnloadNow(), platform::automation::S_OK);
}

TEST(RenewickLibraryTest, RegistrationWritesAndRemovesTheClassRecords)
{
    using platform::registry::Root;
    auto& store = platform::registry::Store::Default();
    const std::string classKey = std::string("CLSID\\") + kClassId;
    ASSERT_EQ(DllRegisterServer(), platform::automation::S_OK);
    auto server = store.GetValue(Root::ClassesRoot, classKey + "\\InprocServer32", "");
    ASSERT_TRUE(server);
    // Taking c_str() ends the text at its first zero byte, so a terminator stored with the data
    // does not disturb the comparison.
    EXPECT_EQ(std::string(server->data.begin(), server->data.end()).c_str(),
              fs::canonical(RENEWICK_LIBRARY).string());
    auto model = store.GetValue(Root::ClassesRoot, classKey + "\\InprocServer32", "ThreadingModel");
    ASSERT_TRUE(model);
    EXPECT_EQ(std::string(model->data.begin(), model->data.end()).c_str(), std::string("Apartment"));
    auto current = store.GetValue(Root::ClassesRoot, std::string(kProgId) + "\\CurVer", "");
    ASSERT_TRUE(current);
    EXPECT_EQ(std::string(current->data.begin(), current->data.end()).c_str(), std::string(kVersionedProgId));
    EXPECT_TRUE(store.KeyExists(Root::ClassesRoot, classKey + "\\Programmable"));

    ASSERT_EQ(DllUnregisterServer(), platform::automation::S_OK);
    EXPECT_FALSE(store.KeyExists(Root::ClassesRoot, classKey));
    EXPECT_FALSE(store.KeyExists(Root::ClassesRoot, kProgId));
    EXPECT_FALSE(store.KeyExists(Root::ClassesRoot, kVersionedProgId));
    // The shared parent key has to survive, as other classes are kept under it.
    EXPECT_TRUE(store.KeyExists(Root::ClassesRoot, "CLSID"));
}

TEST(RenewickLibraryTest, ExportsItsFourEntryPointsAndNothingElse)
{
    // nm lists the defined dynamic symbols, one to a line, with the name last. If nm cannot run,
    // the list stays empty and the comparison fails.
    const std::string command = std::string("nm -D --defined-only ") + RENEWICK_LIBRARY;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::vector<std::string> names;
    char line[1024];
    while (fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        const std::size_t space = text.find_last_of(' ');
        // Without a space, find_last_of gives npos, and npos + 1 wraps to 0, so the whole line is
        // taken.
        std::string name = text.substr(space + 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                               "DllUnregisterServer"}));
}

}  // namespace
