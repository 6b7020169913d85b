// The options of a signed-in user, their ring tones and conferencing devices,
// the media mixer and the scheduler on the bus.
#include <sqlite3.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "EngineOnBus.h"
#include "corvex/cache/Cache.h"
#include "ctl/Win32Registry.h"
#include "corvex/mediasettings/NetMeetingData.h"
#include "platform/places/Places.h"
#include "platform/registry/Store.h"
#include "corvex/shell/Options.h"

namespace corvex {

namespace {

using namespace std::chrono_literals;
using bustest::EngineOnBus;
using bustest::EventListener;
using bustest::BusClient;
using bustest::EngineError;
using bustest::ErrorOf;

// Properties and methods are reached by interface as well as by name, so the helpers below take
// one of these with each access.
constexpr const char* OptionsInterface = "com.velmora.CorvexAPI.IOptions";
constexpr const char* RingTone = "com.velmora.CorvexAPI.IRingToneData";
constexpr const char* Device = "com.velmora.CorvexAPI.IConferencingDevice";
constexpr const char* Mixer = "com.velmora.CorvexAPI.IMediaMixer";
constexpr const char* SchedulerInterface = "com.velmora.CorvexAPI.IScheduler";
// The user that SignIn signs in and Stored looks up unless a test names another one.
constexpr const char* User = "0A1B2C3D-0000-4000-8000-00000000F00D";

// A statement on the cache file through a connection of the test's own.
void OnCacheFile(const std::string& sql)
{
    // Triggers and tables made here become part of the cache file's schema, so they also act on
    // what the engine writes through its own connection. A failed open ends only this helper, not
    // the calling test, because ASSERT returns from the function it stands in.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Cache::DefaultPath().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// The first column of the first row of a query on the cache file, -1 without a row.
std::int64_t Scalar(const std::string& sql)
{
    sqlite3* db = nullptr;
    // ASSERT needs a function returning void, so a failed open is recorded here and the query
    // still runs.
    EXPECT_EQ(sqlite3_open(Cache::DefaultPath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    // SQL that does not prepare also ends in -1: the statement stays null, stepping it yields no
    // row, and finalizing null does nothing.
    std::int64_t value = -1;
    if (sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// A number column of the user's stored row.
std::int64_t Stored(const char* column, const char* user = User)
{
    // A column name cannot be a bound parameter, so the query is put together as text. A user
    // without a row gives -1, while a NULL column gives 0.
    return Scalar(std::string("SELECT ") + column + " FROM ApplicationData WHERE UserID = '" + user + "'");
}

// Today as an automation date (days since 30 December 1899), local time.
double Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The zone's offset is added before rounding down, so that the day changes at local midnight.
    // At 23:00 UTC on Unix day 20000 with an offset of two hours, the sum falls on day 20001.
    // Adding 25569, the days from 30 December 1899 to 1 January 1970, gives 45570.
    return std::floor((static_cast<double>(now) + local.tm_gmtoff) / 86400.0) + 25569.0;
}

// Gives each case one client holding a root object, with nobody signed in yet. Tests sign in by
// handing a notification straight to the adapter, then read and write over the bus as a client
// does, and check the outcome in the cache file or on the engine's thread.
class OptionsOnBus : public EngineOnBus {
protected:
    void SetUp() override
    {
        // The engine must be serving its bus name before the client can ask it for the root
        // object.
        EngineOnBus::SetUp();
        root_ = client_.CreateInstance("CorvexAPI.Corvex");
    }

    std::unique_ptr<sdbus::IProxy> Proxy(const std::string& path)
    {
        // The proxy shares client_'s connection because the engine answers only the holder of an
        // object; a call from another connection would be refused with E_ACCESSDENIED.
        return sdbus::createProxy(client_.Connection(), engine_server::BusName, path);
    }

    // A successful sign-in result for the root object, waited for through its event.
    void SignIn(EventListener& events, std::size_t seen, const char* user = User)
    {
        // The caller passes in seen how many events the listener already has, so successive
        // sign-ins in one test pass 0, 1 and 2. Waiting for one more event ensures that the
        // sign-in has been handled before the test reads any options.
        auto* result = Notification(1);
        result->SetValue("RET.VAL", std::int32_t{0});
        result->SetValue("USER.ID", user);
        result->SetValue("USER.FNAME", "Ann");
        result->SetValue("USER.LNAME", "");
        result->SetValue("USER.EML", "ann@example.org");
        result->SetValue("USER.CITY", "Oslo");
        module_.Adapter().NotifyLogIn(result);
        ASSERT_EQ(events.WaitFor(seen + 1).size(), seen + 1);
    }

    // T has to be the property's own D-Bus type, since reading the returned variant as another
    // type throws.
    template <typename T>
    T Get(const std::string& path, const char* interface, const char* name)
    {
        return Proxy(path)->getProperty(name).onInterface(interface).get<T>();
    }
    // Tests name T explicitly; for a text literal it would otherwise be deduced as a character
    // array instead of std::string.
    template <typename T>
    void Put(const std::string& path, const char* interface, const char* name, const T& value)
    {
        Proxy(path)->setProperty(name).onInterface(interface).toValue(value);
    }

    bool ApplyChanges(const std::string& options)
    {
        // A store that fails comes back as false in a normal reply, whereas a D-Bus error would
        // throw from here.
        bool stored = false;
        Proxy(options)->callMethod("ApplyChanges").onInterface(OptionsInterface).storeResultsTo(stored);
        return stored;
    }

    // For calls that take one number and answer with an object. The path "/" is the answer when
    // there is no such object.
    sdbus::ObjectPath Ask(const std::string& path, const char* interface, const char* member, std::int32_t argument)
    {
        sdbus::ObjectPath result;
        Proxy(path)->callMethod(member).onInterface(interface).withArguments(argument).storeResultsTo(result);
        return result;
    }

    // Still connected, and still holding root_, when TearDown stops the engine.
    BusClient client_;
    std::string root_;
};

TEST_F(OptionsOnBus, AFreshUserReadsTheDefaults)
{
    // Before the first sign-in there are no options to hand out, and the property fails instead of
    // giving "/".
    EXPECT_EQ(ErrorOf([&] { client_.Get(root_, "Options"); }), EngineError("E_POINTER"));
    EventListener events;
    SignIn(events, 0);
    const std::string options = client_.Get(root_, "Options");

    const struct {
        const char* name;
        std::int32_t value;
    } numbers[] = {
        {"AddressBookRefreshFrequency", 1440}, {"InboxRefreshFrequency", 5}, {"ConferencingDevice", 1},
        {"ContactCenterGroupsRefreshFrequency", 1440}, {"RingTone", 1}, {"ConnectionSpeed", 3}, {"RingToneCount", 4},
    };
    for (const auto& number : numbers)
        EXPECT_EQ(Get<std::int32_t>(options, OptionsInterface, number.name), number.value) << number.name;
    EXPECT_EQ(Get<std::string>(options, OptionsInterface, "ConferencingDeviceIPAddress"), "");
    // Both refreshes are due at once: two days back.
    EXPECT_DOUBLE_EQ(Get<double>(options, OptionsInterface, "LastAddressBookRefresh"), Today() - 2);
    EXPECT_DOUBLE_EQ(Get<double>(options, OptionsInterface, "LastInboxRefresh"), Today() - 2);
    // Unlike the two refresh dates above, this one starts at the zero date and not two days back.
    EXPECT_DOUBLE_EQ(Get<double>(options, OptionsInterface, "LastContactCenterGroupsRefresh"), 0);

    // The sign-in set up the conferencing application and the device's capabilities.
    RunOnEngine([this] {
        // Read on the engine's thread, where the adapter lives. RunOnEngine returns only once the
        // work has run, so the lambda may use the test's members.
        NetMeetingData settings;
        settings.Read();
        EXPECT_EQ(settings.DontUseULS, 1);
        // The same 3 as the default ConnectionSpeed: the speed is passed on as the bandwidth.
        EXPECT_EQ(settings.TypicalBandwidth, 3);
        EXPECT_EQ(settings.LastName, "Last Name");
        EXPECT_EQ(settings.FirstName, "Ann");
        EXPECT_TRUE(module_.Adapter().audio);
        EXPECT_TRUE(module_.Adapter().video);
        EXPECT_TRUE(module_.Adapter().data);
    });
}

TEST_F(OptionsOnBus, PutsStayLocalUntilApplyChangesStoresThemAtOnce)
{
    EventListener events;
    SignIn(events, 0);
    const std::string options = client_.Get(root_, "Options");
    Put<std::int32_t>(options, OptionsInterface, "ConnectionSpeed", 4);
    Put<std::int32_t>(options, OptionsInterface, "InboxRefreshFrequency", 10);
    EXPECT_EQ(Get<std::int32_t>(options, OptionsInterface, "ConnectionSpeed"), 4);
    // The object already answers 4 while the row in the file still holds 3.
    EXPECT_EQ(Stored("ConnectionSpeed"), 3);

    // A sign-in reads the stored row again: the edits are gone.
    SignIn(events, 1);
    EXPECT_EQ(Get<std::int32_t>(options, OptionsInterface, "ConnectionSpeed"), 3);

    Put<std::int32_t>(options, OptionsInterface, "ConnectionSpeed", 4);
    Put<std::int32_t>(options, OptionsInterface, "InboxRefreshFrequency", 10);
    Put<std::int32_t>(options, OptionsInterface, "ConferencingDevice", 2);
    // The blanks around the address are deliberate: the shell is expected to hand it out trimmed,
    // as checked below.
    Put<std::string>(options, OptionsInterface, "ConferencingDeviceIPAddress", " 10.0.0.5 ");
    // The trigger fires once for each updated row, so a count of 1 shows that all four puts went
    // out in a single UPDATE. It is installed after both sign-ins so that nothing they write is
    // counted.
    OnCacheFile("CREATE TABLE Writes(n INTEGER); CREATE TRIGGER counted AFTER UPDATE ON ApplicationData "
                "BEGIN INSERT INTO Writes VALUES(1); END");
    EXPECT_TRUE(ApplyChanges(options));
    EXPECT_EQ(Scalar("SELECT Count(*) FROM Writes"), 1);
    EXPECT_EQ(Stored("ConnectionSpeed"), 4);
    EXPECT_EQ(Stored("InboxRefreshFrequency"), 10);
    EXPECT_EQ(Stored("ConferencingDevice"), 2);
    EXPECT_EQ(Get<std::int32_t>(options, OptionsInterface, "ConnectionSpeed"), 4);
    RunOnEngine([this] {
        EXPECT_EQ(module_.Shell().ConferencingDeviceAddress(), "10.0.0.5");
        // The connection speed reaches the conferencing application whatever the device.
        EXPECT_EQ(module_.GetCache().Settings().TypicalBandwidth, 4);
    });

    // An empty address is stored as one blank and reads back as it is stored.
    Put<std::string>(options, OptionsInterface, "ConferencingDeviceIPAddress", "");
    EXPECT_TRUE(ApplyChanges(options));
    EXPECT_EQ(Get<std::string>(options, OptionsInterface, "ConferencingDeviceIPAddress"), " ");
    RunOnEngine([this] { EXPECT_EQ(module_.Shell().ConferencingDeviceAddress(), ""); });

    // Another user signed in through the same object reads a row of their own.
    constexpr const char* Other = "0A1B2C3D-0000-4000-8000-0000000000AA";
    // The options path stays the same across the sign-in; only the row behind it changes. The
    // other user therefore reads the default 3 while the first user's row keeps its 4.
    SignIn(events, 2, Other);
    EXPECT_EQ(Get<std::int32_t>(options, OptionsInterface, "ConnectionSpeed"), 3);
    EXPECT_EQ(Stored("ConnectionSpeed", Other), 3);
    EXPECT_EQ(Stored("ConnectionSpeed"), 4);
}

TEST_F(OptionsOnBus, AFailedStoreKeepsTheStoredValuesAndSaysSo)
{
    EventListener events;
    SignIn(events, 0);
    const std::string options = client_.Get(root_, "Options");
    // Every UPDATE of the table now fails. The sign-in comes first so that the user's row already
    // exists and only the store of the edit is refused.
    OnCacheFile("CREATE TRIGGER refuse BEFORE UPDATE ON ApplicationData BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Put<std::int32_t>(options, OptionsInterface, "ConnectionSpeed", 2);
    EXPECT_FALSE(ApplyChanges(options));
    EXPECT_EQ(Stored("ConnectionSpeed"), 3);
    // The failed call also drops the edit: the object answers the stored 3 again, not the 2 that
    // was put.
    EXPECT_EQ(Get<std::int32_t>(options, OptionsInterface, "ConnectionSpeed"), 3);
}

// ApplyChanges asks the root object once to reload and once to send the user's data.
TEST_F(OptionsOnBus, ApplyChangesReloadsAndSendsTheUserDataOnce)
{
    // Stands in for the root object. The counters need no lock because the calls arrive on the
    // engine's thread and the test reads them there too.
    struct CountingRoot : Options::Root {
        int reloads = 0;
        int updates = 0;
        void ReloadForUser() override { ++reloads; }
        void RequestUserDataUpdate() override { ++updates; }
    } root;
    std::string path;
    Options* options = nullptr;
    RunOnEngine([&] {
        options = new Options(*server_.load(), module_, root);
        options->Load(User);
        // Handing the object to client_'s unique name makes client_ its holder, so that the calls
        // below are accepted.
        server_.load()->HandOut(*options, client_.UniqueName());
        path = options->Path();
    });
    // Nothing has been put, yet each call still reloads and sends once.
    EXPECT_TRUE(ApplyChanges(path));
    EXPECT_TRUE(ApplyChanges(path));
    RunOnEngine([&] {
        // Two calls make exactly two of each, which also shows that Load on its own triggers
        // neither.
        EXPECT_EQ(root.reloads, 2);
        EXPECT_EQ(root.updates, 2);
        // The counting root is a local of this test, so the options must let go of it before it
        // goes out of scope. Release comes last, and the raw pointer is not used after it.
        options->DetachRoot();
    });
    client_.Release(path);
}

TEST_F(OptionsOnBus, RingTonesAndDevicesComeFromTheCatalogue)
{
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // sign-in. The ring tone's FileName below is this folder followed by the tone's own file,
    // Chime.wav.
    std::ofstream(platform::places::WindowsDirectory() / "Zarno.INI") << "[Corvex]\nSoundPath=/usr/share/zarno/sounds\n";
    EventListener events;
    SignIn(events, 0);
    const std::string options = client_.Get(root_, "Options");

    const std::string tone = Ask(options, OptionsInterface, "GetRingTone", 2);
    ASSERT_NE(tone, "/");
    EXPECT_EQ(Get<std::int32_t>(tone, RingTone, "ID"), 2);
    EXPECT_EQ(Get<std::string>(tone, RingTone, "FileName"), "/usr/share/zarno/sounds/Chime.wav");
    EXPECT_EQ(Get<std::string>(tone, RingTone, "Description"), "Chime");
    EXPECT_EQ(Get<std::int32_t>(tone, RingTone, "ReplayInterval"), 3);
    // An unknown ring tone is answered with "/", whereas an unknown device, at the end of this
    // test, is an E_FAIL error.
    EXPECT_EQ(Ask(options, OptionsInterface, "GetRingTone", 99), "/");

    const std::string device = Ask(options, OptionsInterface, "GetConferencingDevice", 2);
    EXPECT_EQ(Get<std::int32_t>(device, Device, "Type"), 2);
    EXPECT_EQ(Get<std::string>(device, Device, "Name"), "DVC-1000");
    EXPECT_EQ(Get<std::string>(device, Device, "Manufacturer"), "D-Link");
    const struct {
        const char* name;
        bool set;
    } flags[] = {{"H323", true}, {"SIP", false}, {"T120", false}, {"G711", true}, {"G723", true},
                 {"H261", false}, {"H263", true}, {"Hardware", true}, {"Software", false}};
    for (const auto& flag : flags)
        EXPECT_EQ(Get<bool>(device, Device, flag.name), flag.set) << flag.name;
    EXPECT_EQ(ErrorOf([&] { Ask(options, OptionsInterface, "GetConferencingDevice", 9); }), EngineError("E_FAIL"));
}

TEST_F(OptionsOnBus, TheSchedulerIsOneEmptyObject)
{
    const std::string scheduler = client_.Get(root_, "Scheduler");
    // A second read gives the same path, so the root keeps one scheduler and does not make one per
    // request.
    EXPECT_EQ(client_.Get(root_, "Scheduler"), scheduler);
    // Cout is the property's name on the bus and has to be spelled this way.
    EXPECT_EQ(Get<std::int32_t>(scheduler, SchedulerInterface, "Cout"), 0);
    EXPECT_EQ(Ask(scheduler, SchedulerInterface, "GetMeeting", 1), "/");
    EXPECT_EQ(ErrorOf([&] {
                  // With no result to store, each call is sent when its temporary is destroyed at
                  // the semicolon, so an error would be thrown inside the lambda, where ErrorOf
                  // catches it. An empty string means that neither call failed.
                  Proxy(scheduler)->callMethod("Sort").onInterface(SchedulerInterface).withArguments(1);
                  Proxy(scheduler)->callMethod("Refresh").onInterface(SchedulerInterface);
              }),
              "");
}

// Adds the media mixer's cases. The engine runs inside the test process, so both sides see the
// same registry and a test can set up or check values without the bus.
class MixerOnBus : public OptionsOnBus {
protected:
    void SetUp() override
    {
        // The user's registry is the process's: each case starts without the
        // values an earlier case wrote, as in a fresh process.
        platform::registry::Store::Default().DeleteKey(platform::registry::Root::CurrentUser,
                                                       NetMeetingData::ConferencingKey);
        // The engine starts only here, after the key is gone, so it cannot pick up an earlier
        // case's values.
        OptionsOnBus::SetUp();
    }

    // The conferencing application's values as a new mixer reads them.
    void WriteSettings()
    {
        // Has to run before the mixer is created, because the mixer takes its starting values from
        // the registry. Each value is written as the bytes of a 32-bit number.
        RunOnEngine([] {
            ctl::Win32Registry registry(platform::registry::Root::CurrentUser);
            auto number = [&](const char* key, const char* name, std::int32_t value) {
                ctl::MemoryBuffer bytes;
                bytes << value;
                registry.CreateValue(key, name, bytes);
            };
            // The two volumes differ, and so do the two mutes, so that a mixer which swapped
            // speaker and microphone would be caught. Calibrated Volume backs MicrophoneVolume,
            // and RecordMute backs MuteMicrophone.
            number(NetMeetingData::AudioKey, "Speaker Volume", 100);
            number(NetMeetingData::AudioKey, "Calibrated Volume", 200);
            number(NetMeetingData::AudioKey, "SpeakerMute", 0);
            number(NetMeetingData::AudioKey, "RecordMute", 1);
            number(NetMeetingData::RemoteVideoKey, "ImageQuality", 7);
        });
    }

    // Hides the function of the same name that queries the cache file. Each call reads the
    // registry afresh, so it shows what the last put wrote.
    static NetMeetingData Stored()
    {
        NetMeetingData settings;
        settings.Read();
        return settings;
    }
};

TEST_F(MixerOnBus, PutsAreKeptWithinTheirRangesAndWrittenWhereTheValueExists)
{
    WriteSettings();
    const std::string mixer = client_.CreateInstance("CorvexAPI.MediaMixer");
    EXPECT_EQ(Get<std::int32_t>(mixer, Mixer, "SpeakerVolume"), 100);
    EXPECT_EQ(Get<std::int32_t>(mixer, Mixer, "MicrophoneVolume"), 200);
    EXPECT_FALSE(Get<bool>(mixer, Mixer, "MuteSpeaker"));
    EXPECT_TRUE(Get<bool>(mixer, Mixer, "MuteMicrophone"));
    EXPECT_EQ(Get<std::int32_t>(mixer, Mixer, "ReceivingVideoQuality"), 7);

    // Each row puts a value and names what must remain, both in the mixer and in the settings
    // field that the member pointer selects. Volumes are held to 0..65535 and the video quality to
    // 0..31: 70000 becomes 65535, 32 becomes 31 and -5 becomes 0. The rows on the limits
    // themselves show that these pass unchanged.
    const struct {
        const char* name;
        std::int32_t put;
        std::int32_t kept;
        std::int32_t NetMeetingData::*stored;
    } cases[] = {
        {"SpeakerVolume", -5, 0, &NetMeetingData::SpeakerVolume},
        {"SpeakerVolume", 0, 0, &NetMeetingData::SpeakerVolume},
        {"SpeakerVolume", 65535, 65535, &NetMeetingData::SpeakerVolume},
        {"SpeakerVolume", 65536, 65535, &NetMeetingData::SpeakerVolume},
        {"SpeakerVolume", 70000, 65535, &NetMeetingData::SpeakerVolume},
        {"MicrophoneVolume", -1, 0, &NetMeetingData::CalibratedVolume},
        {"MicrophoneVolume", 65536, 65535, &NetMeetingData::CalibratedVolume},
        {"MicrophoneVolume", 300, 300, &NetMeetingData::CalibratedVolume},
        {"ReceivingVideoQuality", -1, 0, &NetMeetingData::ImageQuality},
        {"ReceivingVideoQuality", 31, 31, &NetMeetingData::ImageQuality},
        {"ReceivingVideoQuality", 32, 31, &NetMeetingData::ImageQuality},
        {"ReceivingVideoQuality", 40, 31, &NetMeetingData::ImageQuality},
    };
    for (const auto& c : cases) {
        // The rows share the same checks, so a failure is labelled with its property and value,
        // such as "SpeakerVolume 65536".
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.put));
        Put<std::int32_t>(mixer, Mixer, c.name, c.put);
        EXPECT_EQ(Get<std::int32_t>(mixer, Mixer, c.name), c.kept);
        EXPECT_EQ(Stored().*c.stored, c.kept);
    }
    // Both mutes are flipped from their starting values, so a put that was ignored would show. In
    // the registry they are kept as 1 and 0.
    Put<bool>(mixer, Mixer, "MuteSpeaker", true);
    Put<bool>(mixer, Mixer, "MuteMicrophone", false);
    EXPECT_TRUE(Get<bool>(mixer, Mixer, "MuteSpeaker"));
    EXPECT_FALSE(Get<bool>(mixer, Mixer, "MuteMicrophone"));
    EXPECT_EQ(Stored().SpeakerMute, 1);
    EXPECT_EQ(Stored().RecordMute, 0);
}

TEST_F(MixerOnBus, WithoutTheApplicationsValuesNothingIsWrittenButTheMixerKeepsThem)
{
    const std::string mixer = client_.CreateInstance("CorvexAPI.MediaMixer");
    // No settings were written in this case: a missing number reads as -1, and a missing mute
    // reads as true.
    EXPECT_EQ(Get<std::int32_t>(mixer, Mixer, "SpeakerVolume"), -1);
    EXPECT_EQ(Get<std::int32_t>(mixer, Mixer, "MicrophoneVolume"), -1);
    EXPECT_EQ(Get<std::int32_t>(mixer, Mixer, "ReceivingVideoQuality"), -1);
    EXPECT_TRUE(Get<bool>(mixer, Mixer, "MuteSpeaker"));
    EXPECT_TRUE(Get<bool>(mixer, Mixer, "MuteMicrophone"));

    Put<std::int32_t>(mixer, Mixer, "SpeakerVolume", 70000);
    Put<bool>(mixer, Mixer, "MuteMicrophone", false);
    // The range applies even when nothing is written: 70000 is kept as 65535.
    EXPECT_EQ(Get<std::int32_t>(mixer, Mixer, "SpeakerVolume"), 65535);
    EXPECT_FALSE(Get<bool>(mixer, Mixer, "MuteMicrophone"));
    // Still -1, so the put did not create the missing value in the registry.
    EXPECT_EQ(Stored().SpeakerVolume, -1);
    EXPECT_EQ(Stored().RecordMute, -1);
}

}  // namespace

}  // namespace corvex
