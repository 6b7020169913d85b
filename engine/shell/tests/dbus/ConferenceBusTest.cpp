// The conference manager and its conference data on the bus: lines opened,
// updated and closed by the root object's notifications, the line operations
// as the shell's routes receive them, and the streams and traffic as the
// statistics answer them.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testbed/common/Patience.h"
#include "EngineOnBus.h"
#include "corvex/media/testing/RelayCall.h"
#include "ctl/GlobalUniqueId.h"
#include "corvex/media/ApplicationSharing.h"
#include "corvex/media/StatisticCollector.h"
#include "corvex/shell/Corvex.h"
#include "corvex/shell/ApplicationSharing.h"
#include "corvex/shell/StreamStatistics.h"

namespace corvex {

namespace {

using namespace std::chrono_literals;
using bustest::EngineOnBus;
using bustest::EventListener;
using bustest::BusClient;
using bustest::EngineError;
using bustest::ErrorOf;

constexpr const char* Manager = "com.velmora.CorvexAPI.IConferenceManager";
constexpr const char* Data = "com.velmora.CorvexAPI.IConferenceData";
constexpr const char* Participant = "com.velmora.CorvexAPI.IConferenceParticipant";
constexpr const char* First = "11111111-2222-3333-4444-555555555555";
constexpr const char* Second = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

ctl::GlobalUniqueId Id(const char* text)
{
    ctl::GlobalUniqueId id;
    id.FromString(text);
    return id;
}

// Statistics that know the conference First: each count tells its stream and
// direction (stream * 10 + 1 when received), and each question is written down.
class FakeStatistics final : public StreamStatistics {
public:
    std::int32_t GetTotal(std::int32_t stream, const ctl::GlobalUniqueId& id, bool received) override
    {
        return Count("total", stream, id, received);
    }
    std::int32_t GetRate(std::int32_t stream, const ctl::GlobalUniqueId& id, bool received) override
    {
        return Count("rate", stream, id, received) + 1000;
    }
    bool IsStreamConnected(std::int32_t stream, const ctl::GlobalUniqueId& id) override
    {
        return id == Id(First) && connected.count(stream);
    }
    bool IsStreamSecured(std::int32_t stream, const ctl::GlobalUniqueId& id) override
    {
        return id == Id(First) && secured.count(stream);
    }
    double GetStartTime(const ctl::GlobalUniqueId& id) override { return id == Id(First) ? 46000.5 : 0; }

    std::set<std::int32_t> connected;
    std::set<std::int32_t> secured;
    std::vector<std::tuple<std::string, std::int32_t, bool>> asked;

private:
    std::int32_t Count(const char* kind, std::int32_t stream, const ctl::GlobalUniqueId& id, bool received)
    {
        asked.emplace_back(kind, stream, received);
        return id == Id(First) ? stream * 10 + (received ? 1 : 0) : 0;
    }
};

// One request that the shell's routes were handed.
struct Routed {
    std::int32_t rid;
    ctl::XMLDocument document;

    std::string Text(const char* key) const
    {
        ctl::String value;
        try {
            document.GetValue(key, value);
        } catch (const ctl::XMLException&) {
            return "(none)";
        }
        return value;
    }
};

class ConferenceOnBus : public EngineOnBus {
protected:
    void SetUp() override
    {
        EngineOnBus::SetUp();
        RunOnEngine([this] {
            collector_ = &StreamStatistics::Instance();
            StreamStatistics::Install(&statistics_);
            module_.Shell().SetRouteObserver([this](std::int32_t rid, const ctl::XMLDocument& request) {
                std::lock_guard<std::mutex> guard(routedLock_);
                routed_.push_back({rid, {}});
                routed_.back().document.Append(request);
            });
        });
        root_ = client_.CreateInstance("CorvexAPI.Corvex");
        manager_ = client_.Get(root_, "ConferenceManager");
    }

    void TearDown() override
    {
        EngineOnBus::TearDown();
        StreamStatistics::Install(collector_);
    }

    std::unique_ptr<sdbus::IProxy> Proxy(const std::string& path, BusClient* client = nullptr)
    {
        return sdbus::createProxy((client ? *client : client_).Connection(), engine_server::BusName, path);
    }

    // The notification of an incoming call on the line: a client's call to the
    // user (role 5) of a client-agent conference.
    static ctl::XMLDocument* Offer(std::uint32_t line, const char* conference, std::uint32_t root = 1)
    {
        auto* call = Notification(root);
        call->SetValue("LINE", line);
        call->SetValue("CONF.ID", Id(conference));
        call->SetValue("APP.TYPE", std::uint16_t{2});
        call->SetValue("CONF.TYPE", std::uint16_t{1});
        call->SetValue("CONF.ROLE", std::uint16_t{5});
        call->SetValue("USER.ID", "caller");
        call->SetValue("USER.NAME", "Ann Lee");
        call->SetValue("CONF.DESC", "support");
        return call;
    }

    // An incoming call on the line (the root object's handler opens the line),
    // waited for through its event.
    void Ring(EventListener& events, std::size_t seen, std::uint32_t line, const char* conference,
              std::uint32_t root = 1)
    {
        module_.Adapter().NotifyAcceptCall(Offer(line, conference, root));
        ASSERT_EQ(events.WaitFor(seen + 1).size(), seen + 1);
    }

    void LineState(EventListener& events, std::size_t seen, const char* conference, std::uint16_t status)
    {
        auto* state = Notification(1);
        state->SetValue("CONF.ID", Id(conference));
        state->SetValue("CONF.ST", status);
        module_.Adapter().NotifyConferenceLineState(state);
        ASSERT_EQ(events.WaitFor(seen + 1).size(), seen + 1);
    }

    // A status of the conference that lists nobody, neither on hold nor
    // waiting, in transfer or not.
    void NotifyEmptyStatus(const char* conference, bool transfer)
    {
        auto* status = Notification(1);
        status->SetValue("CONF.ID", Id(conference));
        status->SetValue("CONF.TR", transfer);
        status->SetValue("CONF.HOLD", false);
        status->SetValue("CONF.WAIT", false);
        status->SetValue("USER.COUNT", std::int32_t{0});
        module_.Adapter().NotifyConferenceStatusChanged(status);
    }

    std::string ConferenceData(std::int32_t line, const std::string& manager = {}, BusClient* client = nullptr)
    {
        sdbus::ObjectPath path;
        Proxy(manager.empty() ? manager_ : manager, client)
            ->callMethod("GetConferenceData")
            .onInterface(Manager)
            .withArguments(line)
            .storeResultsTo(path);
        return path;
    }

    template <typename T>
    T Property(const std::string& path, const char* interface, const char* name)
    {
        return Proxy(path)->getProperty(name).onInterface(interface).get<T>();
    }

    using Six = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;
    Six Traffic(const std::string& path, const char* member, BusClient* client = nullptr)
    {
        Six six;
        Proxy(path, client)->callMethod(member).onInterface(Data).storeResultsTo(
            std::get<0>(six), std::get<1>(six), std::get<2>(six), std::get<3>(six), std::get<4>(six), std::get<5>(six));
        return six;
    }
    // VoiceActive, VideoActive, DataActive, VoiceSecured, VideoSecured, DataSecured.
    std::vector<bool> Flags(const std::string& path)
    {
        std::vector<bool> flags;
        for (const char* name :
             {"VoiceActive", "VideoActive", "DataActive", "VoiceSecured", "VideoSecured", "DataSecured"})
            flags.push_back(Property<bool>(path, Data, name));
        return flags;
    }

    std::vector<Routed> TakeRouted()
    {
        std::lock_guard<std::mutex> guard(routedLock_);
        return std::exchange(routed_, {});
    }

    FakeStatistics statistics_;
    // What the engine asked before the fake: the media relay's collector.
    StreamStatistics* collector_ = nullptr;
    BusClient client_;
    std::string root_;
    std::string manager_;
    std::mutex routedLock_;
    std::vector<Routed> routed_;
};

TEST_F(ConferenceOnBus, AnIncomingCallOpensItsLineAndTheRosterFillsIt)
{
    EventListener events;
    Ring(events, 0, 1, First);
    EXPECT_EQ(events.WaitFor(1)[0].member, "OnAcceptCall");
    EXPECT_EQ(events.WaitFor(1)[0].line, 1);
    EXPECT_EQ(ConferenceData(2), "/");
    EXPECT_EQ(ConferenceData(3), "/");

    const std::string data = ConferenceData(1);
    ASSERT_NE(data, "/");
    EXPECT_EQ(Property<std::int32_t>(data, Data, "Line"), 1);
    EXPECT_EQ(Property<std::int32_t>(data, Data, "Type"), 1);
    EXPECT_EQ(Property<std::int32_t>(data, Data, "Role"), 5);
    EXPECT_EQ(Property<std::int32_t>(data, Data, "SiteType"), 2);
    EXPECT_EQ(Property<std::int32_t>(data, Data, "Status"), 1);

    // On hold and in transfer at once: in transfer wins.
    auto* status = Notification(1);
    status->SetValue("CONF.ID", Id(First));
    status->SetValue("CONF.TR", true);
    status->SetValue("CONF.HOLD", true);
    status->SetValue("CONF.WAIT", false);
    status->SetValue("USER.COUNT", std::int32_t{2});
    for (std::int32_t i = 1; i <= 2; ++i) {
        ctl::String key;
        status->SetValue(key.Format("USER.ID.%d", i), Id(i == 1 ? First : Second));
        status->SetValue(key.Format("USER.FNAME.%d", i), i == 1 ? "Ann" : "Bo");
        status->SetValue(key.Format("USER.LNAME.%d", i), i == 1 ? "Lee" : "Ek");
        status->SetValue(key.Format("CONF.ROLE.%d", i), static_cast<std::uint16_t>(i));
        status->SetValue(key.Format("CONF.VOICE.%d", i), true);
        status->SetValue(key.Format("CONF.VIDEO.%d", i), i == 2);
        status->SetValue(key.Format("CONF.DATA.%d", i), false);
    }
    module_.Adapter().NotifyConferenceStatusChanged(status);
    const auto seen = events.WaitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].member, "OnConferenceStatusChanged");
    EXPECT_EQ(seen[2].member, "OnConferenceRosterChanged");
    EXPECT_EQ(Property<std::int32_t>(data, Data, "Status"), 5);
    EXPECT_EQ(Property<std::int32_t>(manager_, Manager, "ActiveLine"), 1);
    EXPECT_EQ(Property<std::int32_t>(data, Data, "ParticipantCount"), 2);

    auto participant = [&](std::int32_t index) {
        sdbus::ObjectPath path;
        Proxy(data)->callMethod("GetParticipant").onInterface(Data).withArguments(index).storeResultsTo(path);
        return std::string(path);
    };
    for (std::int32_t outside : {0, -1, 3})
        EXPECT_EQ(participant(outside), "/") << outside;
    const std::string second = participant(2);
    ASSERT_NE(second, "/");
    EXPECT_EQ(Property<std::string>(second, Participant, "UserID"), Second);
    EXPECT_EQ(Property<std::string>(second, Participant, "FirstName"), "Bo");
    EXPECT_EQ(Property<std::string>(second, Participant, "LastName"), "Ek");
    EXPECT_EQ(Property<std::int32_t>(second, Participant, "Role"), 2);
    EXPECT_TRUE(Property<bool>(second, Participant, "CanUseVoice"));
    EXPECT_TRUE(Property<bool>(second, Participant, "CanUseVideo"));
    EXPECT_FALSE(Property<bool>(second, Participant, "CanUseData"));

    // A participant object the client gave back is gone; asking again makes a new one.
    client_.Release(second);
    EXPECT_TRUE(bustest::WaitFor([&] { return !ErrorOf([&] { Property<std::string>(second, Participant, "UserID"); }).empty(); }, testbed::Patience));
    EXPECT_NE(participant(2), second);

    // The same status again changes nothing but the roster.
    NotifyEmptyStatus(First, true);
    const auto after = events.WaitFor(4);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[3].member, "OnConferenceRosterChanged");
    EXPECT_EQ(Property<std::int32_t>(data, Data, "ParticipantCount"), 0);
}

// A conference that line 1 shows, offered or joined again for line 2, stays
// on line 1 alone: no event, no line opened, nothing declined.
TEST_F(ConferenceOnBus, AConferenceIsShownOnOneLineOnly)
{
    EventListener events;
    Ring(events, 0, 1, First);
    const std::string first = ConferenceData(1);
    TakeRouted();
    RunOnEngine([&] {
        // In another role, to tell it from line 2's next call.
        for (auto notify : {&CorvexAPIAdapter::NotifyAcceptCall, &CorvexAPIAdapter::NotifyConferenceData}) {
            auto* again = Offer(2, First);
            again->SetValue("CONF.ROLE", std::uint16_t{1});
            (module_.Adapter().*notify)(again);
        }
    });
    // Line 2 is still free for another call, whose event comes next.
    Ring(events, 1, 2, Second);
    const auto seen = events.WaitFor(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].member, "OnAcceptCall");
    EXPECT_EQ(ConferenceData(1), first);
    EXPECT_EQ(Property<std::int32_t>(ConferenceData(2), Data, "Role"), 5) << "line 2 shows line 1's conference";
    EXPECT_TRUE(TakeRouted().empty()) << "the repeated offer was answered";
}

TEST_F(ConferenceOnBus, AClosedLineStaysReadableUntilItIsOpenedAgain)
{
    EventListener events;
    Ring(events, 0, 1, First);
    const std::string first = ConferenceData(1);
    LineState(events, 1, First, 7);
    EXPECT_EQ(events.WaitFor(2)[1].member, "OnConferenceStatusChanged");

    // The client learns of the close after the fact and still finds the conference.
    EXPECT_EQ(ConferenceData(1), first);
    EXPECT_EQ(Property<std::int32_t>(first, Data, "Status"), 7);
    // For the line operations the line is empty.
    EXPECT_EQ(ErrorOf([&] { Proxy(manager_)->callMethod("HoldOn").onInterface(Manager).withArguments(1); }),
              EngineError("E_FAIL"));

    Ring(events, 2, 1, Second);
    const std::string second = ConferenceData(1);
    EXPECT_NE(second, first);
    EXPECT_EQ(Property<std::int32_t>(second, Data, "Status"), 1);
    // The client's reference to the earlier conference keeps its last values.
    EXPECT_EQ(Property<std::int32_t>(first, Data, "Status"), 7);
    EXPECT_EQ(Property<std::int32_t>(first, Data, "Line"), 1);
}

TEST_F(ConferenceOnBus, LineOperationsSendTheirRequestsOrAreRefused)
{
    EventListener events;
    Ring(events, 0, 1, First);
    Ring(events, 1, 2, Second);
    TakeRouted();

    struct Case {
        const char* name;
        std::function<void(sdbus::IProxy&)> call;
        std::string error;                      // "" for success
        std::optional<std::int32_t> rid;        // the route handed the request, or none
        std::map<std::string, std::string> keys;  // values of the request ("(none)": absent)
    };
    auto method = [](const char* member, auto... arguments) {
        return [=](sdbus::IProxy& proxy) {
            proxy.callMethod(member).onInterface(Manager).withArguments(arguments...);
        };
    };
    const std::string fail = EngineError("E_FAIL");
    const Case cases[] = {
        {"hold line 1", method("HoldOn", 1), "", 11, {{"CONF.ID", First}, {"CX.ID", "1"}, {"CON.ID", "0"}}},
        {"hold line 0", method("HoldOn", 0), fail, std::nullopt, {}},
        {"hold line 3", method("HoldOn", 3), fail, std::nullopt, {}},
        {"transfer line 2", method("TransferToUser", 2, std::string("bo")), "", 13,
         {{"CONF.ID", Second}, {"USER.ID", "bo"}, {"GR.ID", "0"}, {"TARGET", "1"}}},
        {"transfer line -1", method("TransferToUser", -1, std::string("bo")), fail, std::nullopt, {}},
        {"accept line 1", method("Accept", 1, true), "", 6,
         {{"CONF.ID", First}, {"CONF.ACC", "1"}, {"CONF.VOICE", "0"}, {"CONF.VIDEO", "0"}, {"CONF.DATA", "0"}}},
        {"accept line 5", method("Accept", 5, true), fail, std::nullopt, {}},
        {"hang up line 2", method("HangUp", 2), "", 9, {{"CONF.ID", Second}}},
        {"hang up line 4", method("HangUp", 4), "", 9, {{"CONF.ID", "(none)"}}},
        {"return from hold", method("ReturnFromHold"), "", 12, {{"CONF.ID", "(none)"}}},
        {"call", method("CallUser", std::string("bo"), std::string("hi")), "", 4,
         {{"USER.ID", "bo"}, {"DEP.ID", "0"}, {"MSG.BODY", "hi"}, {"CONF.VOICE", "0"}}},
        {"missed call, busy", method("SendMissedCallMessage", true, std::string("bo"), std::string("Bo Ek"), 4,
                                     std::string("s"), std::string("b")),
         "", 5, {{"SEND", "1"}, {"USER.NAME", "Bo Ek"}, {"MSG.TYPE", "4"}, {"MSG.SUBJECT", "s"}, {"MSG.BODY", "b"}}},
        {"missed call, out of office", method("SendMissedCallMessage", true, std::string("bo"), std::string("B"), 7,
                                              std::string(), std::string()),
         "", 5, {{"MSG.TYPE", "7"}}},
        {"missed call of type 3", method("SendMissedCallMessage", true, std::string("bo"), std::string("B"), 3,
                                         std::string(), std::string()),
         fail, std::nullopt, {}},
        {"missed call of type 8", method("SendMissedCallMessage", true, std::string("bo"), std::string("B"), 8,
                                         std::string(), std::string()),
         fail, std::nullopt, {}},
        {"missed call not sent", method("SendMissedCallMessage", false, std::string("bo"), std::string("B"), 99,
                                        std::string(), std::string()),
         "", 5, {{"SEND", "0"}, {"USER.ID", "(none)"}, {"MSG.TYPE", "(none)"}}},
    };
    auto manager = Proxy(manager_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { c.call(*manager); }), c.error);
        const auto routed = TakeRouted();
        ASSERT_EQ(routed.size(), c.rid ? 1u : 0u);
        if (!c.rid)
            continue;
        EXPECT_EQ(routed[0].rid, *c.rid);
        for (const auto& [key, value] : c.keys)
            EXPECT_EQ(routed[0].Text(key.c_str()), value) << key;
    }
    // None of it touched a line.
    EXPECT_NE(ConferenceData(1), "/");
    EXPECT_NE(ConferenceData(2), "/");

    // A refused call leaves its line at once; the other line stays.
    manager->callMethod("Accept").onInterface(Manager).withArguments(1, false);
    auto refusal = TakeRouted();
    ASSERT_EQ(refusal.size(), 1u);
    EXPECT_EQ(refusal[0].Text("CONF.ACC"), "0");
    EXPECT_EQ(refusal[0].Text("CONF.ID"), First);
    EXPECT_EQ(ConferenceData(1), "/");
    EXPECT_EQ(ErrorOf([&] { manager->callMethod("Accept").onInterface(Manager).withArguments(1, false); }), fail);
    EXPECT_NE(ConferenceData(2), "/");

    // A wrap-up on the empty line fails but still tells the client the line closed.
    EXPECT_EQ(ErrorOf([&] {
                  manager->callMethod("SendConferenceWrapup")
                      .onInterface(Manager)
                      .withArguments(1, true, 3, std::string("s"), std::string("n"));
              }),
              fail);
    EXPECT_TRUE(TakeRouted().empty());
    const auto closed = events.WaitFor(3);
    ASSERT_EQ(closed.size(), 3u);
    EXPECT_EQ(closed[2].member, "OnConferenceStatusChanged");
    EXPECT_EQ(closed[2].line, 1);

    // The wrap-up of line 2 goes out and closes the line, which stays readable.
    const std::string second = ConferenceData(2);
    manager->callMethod("SendConferenceWrapup")
        .onInterface(Manager)
        .withArguments(2, false, 3, std::string("subject"), std::string("note"));
    const auto wrapup = TakeRouted();
    ASSERT_EQ(wrapup.size(), 1u);
    EXPECT_EQ(wrapup[0].rid, 10);
    EXPECT_EQ(wrapup[0].Text("CONF.ID"), Second);
    EXPECT_EQ(wrapup[0].Text("WSTATUS"), "3");
    EXPECT_EQ(wrapup[0].Text("SEND"), "0");
    EXPECT_EQ(wrapup[0].Text("MSG.NOTE"), "note");
    EXPECT_EQ(ConferenceData(2), second);
    EXPECT_EQ(Property<std::int32_t>(second, Data, "Status"), 7);
    EXPECT_EQ(Property<std::int32_t>(manager_, Manager, "ActiveLine"), 0);
}

// Lines that a join opened (no offer the client was told of): line 1's
// conference gets its status, line 2's never does. Once the start wait has run
// out, line 2 is closed and the client told, and the engine is asked to forget
// its conference; line 1 stays as it is.
TEST_F(ConferenceOnBus, ALineThatNoStatusFollowedIsClosedOnceTheStartWaitRunsOut)
{
    struct ShortWait {
        ShortWait() { Corvex::SetConferenceStartWait(200); }
        ~ShortWait() { Corvex::SetConferenceStartWait(Corvex::DefaultConferenceStartWaitMs); }
    } wait;
    EventListener events;
    auto opened = [&](std::uint32_t line, const char* conference) {
        auto* join = Notification(1);
        join->SetValue("LINE", line);
        join->SetValue("CONF.ID", Id(conference));
        join->SetValue("APP.TYPE", std::uint16_t{2});
        join->SetValue("CONF.TYPE", std::uint16_t{2});
        join->SetValue("CONF.ROLE", std::uint16_t{4});
        module_.Adapter().NotifyConferenceData(join);
    };
    // Queued together on the engine's thread: line 1's status is handled
    // before any start wait can run out, and line 1's wait runs out first.
    RunOnEngine([&] {
        opened(1, First);
        NotifyEmptyStatus(First, false);
        opened(2, Second);
    });
    const auto seen = events.WaitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].member, "OnConferenceStatusChanged");
    EXPECT_EQ(seen[0].line, 1);
    EXPECT_EQ(seen[2].member, "OnConferenceStatusChanged");
    EXPECT_EQ(seen[2].line, 2);
    EXPECT_EQ(Property<std::int32_t>(ConferenceData(2), Data, "Status"), 7);
    EXPECT_EQ(Property<std::int32_t>(ConferenceData(1), Data, "Status"), 2);
    const auto routed = TakeRouted();
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].rid, 0);
    EXPECT_EQ(routed[0].Text("CONF.ID"), Second);
}

TEST_F(ConferenceOnBus, SharingNoticesMoveTheManagersSharingObjectBeforeTheirEvents)
{
    EventListener events;
    sdbus::ObjectPath sharing;
    Proxy(manager_)->callMethod("Glimra").onInterface(Manager).storeResultsTo(sharing);
    constexpr const char* Sharing = "com.velmora.CorvexAPI.IApplicationSharing";
    EXPECT_EQ(Property<std::int32_t>(sharing, Sharing, "Status"), ASNotActive);

    using Notify = void (CorvexAPIAdapter::*)(ctl::XMLDocument*);
    const struct {
        const char* name;
        Notify notify;
        std::vector<std::pair<const char*, const char*>> values;
        const char* event;
        std::int32_t status;
    } steps[] = {
        {"start refused", &CorvexAPIAdapter::NotifyGlimraStart, {{"RET.VAL", "17"}, {"RET.DESC", "taken"}},
         "OnGlimraStart", ASNotActive},
        {"started", &CorvexAPIAdapter::NotifyGlimraStart, {{"RET.VAL", "0"}}, "OnGlimraStart", ASCapturing},
        {"stopped", &CorvexAPIAdapter::NotifyGlimraStop, {}, "OnGlimraStop", ASNotActive},
        {"invited", &CorvexAPIAdapter::NotifyGlimraInvite, {}, "OnGlimraInvite", ASDisplaying},
        {"control granted", &CorvexAPIAdapter::NotifyGlimraParamsChanged,
         {{"GLM.CTRL", "1"}, {"GLM.BNDW", "64000"}, {"USER.NAME", "Bob"}}, "OnGlimraParamsChanged",
         ASDisplayingAllowControl},
    };
    std::size_t seen = 0;
    for (const auto& step : steps) {
        auto* notice = Notification(1);
        for (const auto& [key, value] : step.values)
            notice->SetValue(key, value);
        (module_.Adapter().*step.notify)(notice);
        const auto got = events.WaitFor(++seen);
        ASSERT_EQ(got.size(), seen) << step.name;
        EXPECT_EQ(got.back().member, step.event) << step.name;
        EXPECT_EQ(Property<std::int32_t>(sharing, Sharing, "Status"), step.status) << step.name;
    }
    EXPECT_EQ(Property<std::int32_t>(sharing, Sharing, "Bandwidth"), 64000);
    EXPECT_EQ(Property<std::string>(sharing, Sharing, "ScreenName"), "Bob");
    RunOnEngine([this] {
        ctl::ScopedLock guard(module_.Lock());
        EXPECT_TRUE(module_.FindCorvex(1)->IsGlimraControlAllowed());
    });

    // A conference that closes ends the sharing in it.
    Ring(events, seen++, 1, "11111111-2222-3333-4444-555555555555");
    LineState(events, seen++, "11111111-2222-3333-4444-555555555555", 7);
    EXPECT_EQ(Property<std::int32_t>(sharing, Sharing, "Status"), ASNotActive);
}

TEST_F(ConferenceOnBus, OnlyTheHolderMayCallTheManagerAndItsConferences)
{
    EventListener events;
    Ring(events, 0, 1, First);
    const std::string data = ConferenceData(1);
    BusClient other;
    EXPECT_EQ(ErrorOf([&] { Proxy(manager_, &other)->callMethod("HoldOn").onInterface(Manager).withArguments(1); }),
              EngineError("E_ACCESSDENIED"));
    EXPECT_EQ(ErrorOf([&] {
                  Proxy(data, &other)->callMethod("GetTrafficTotal").onInterface(Data);
              }),
              EngineError("E_ACCESSDENIED"));
    EXPECT_TRUE(TakeRouted().empty());
}

TEST_F(ConferenceOnBus, TrafficAndStreamsMapTheStatisticsStreams)
{
    EventListener events;
    Ring(events, 0, 1, First);
    Ring(events, 1, 2, Second);
    const std::string known = ConferenceData(1);
    const std::string unknown = ConferenceData(2);
    RunOnEngine([this] {
        statistics_.connected = {2, 3};
        statistics_.secured = {5};
        statistics_.asked.clear();
    });

    // Incoming voice, outgoing voice, incoming video, outgoing video, incoming
    // data, outgoing data: streams 1 to 4, then stream 5 received and sent.
    EXPECT_EQ(Traffic(known, "GetTrafficTotal"), Six(11, 20, 31, 40, 51, 50));
    EXPECT_EQ(Traffic(known, "GetTrafficDifferential"), Six(1011, 1020, 1031, 1040, 1051, 1050));
    EXPECT_EQ(Traffic(unknown, "GetTrafficTotal"), Six(0, 0, 0, 0, 0, 0));
    RunOnEngine([this] {
        using Asked = std::tuple<std::string, std::int32_t, bool>;
        const std::vector<Asked> order = {{"rate", 1, true}, {"rate", 2, false}, {"rate", 3, true},
                                          {"rate", 4, false}, {"rate", 5, true}, {"rate", 5, false}};
        ASSERT_EQ(statistics_.asked.size(), 18u);
        EXPECT_EQ(std::vector<Asked>(statistics_.asked.begin() + 6, statistics_.asked.begin() + 12), order);
    });

    EXPECT_TRUE(Property<bool>(known, Data, "VoiceActive"));   // stream 2
    EXPECT_TRUE(Property<bool>(known, Data, "VideoActive"));   // stream 3
    EXPECT_FALSE(Property<bool>(known, Data, "DataActive"));
    EXPECT_FALSE(Property<bool>(known, Data, "VoiceSecured"));
    EXPECT_FALSE(Property<bool>(known, Data, "VideoSecured"));
    EXPECT_TRUE(Property<bool>(known, Data, "DataSecured"));
    EXPECT_DOUBLE_EQ(Property<double>(known, Data, "StartTime"), 46000.5);
    EXPECT_FALSE(Property<bool>(unknown, Data, "VoiceActive"));
    EXPECT_DOUBLE_EQ(Property<double>(unknown, Data, "StartTime"), 0);
}

// The media relay's collector behind the conference data.
class StatisticsOnBus : public ConferenceOnBus {
protected:
    void SetUp() override
    {
        ConferenceOnBus::SetUp();
        RunOnEngine([this] { StreamStatistics::Install(collector_); });
    }

    StatisticCollector& collector = StatisticCollector::Instance();
    const ctl::GlobalUniqueId id = Id(First);
    EventListener events;
};

// The collector fed as the media streams feed it.
class CollectorOnBus : public StatisticsOnBus {
protected:
    void SetUp() override
    {
        StatisticsOnBus::SetUp();
        ASSERT_TRUE(collector.AddConference(id));
    }
    void TearDown() override
    {
        collector.RemoveConference(id);
        StatisticsOnBus::TearDown();
    }
};

TEST_F(CollectorOnBus, TotalsAndRatesComeFromTheStreamsCounts)
{
    Ring(events, 0, 1, First);
    const std::string data = ConferenceData(1);
    struct Counted {
        std::int32_t stream;
        bool received;
        std::uint32_t bytes;
    };
    // The flag is the data stream's direction; streams 1 to 4 count one way whatever it says.
    for (const Counted& counted : {Counted{1, true, 600}, Counted{2, true, 1200}, Counted{3, false, 1800},
                                   Counted{4, false, 2400}, Counted{5, true, 3000}, Counted{5, false, 3600}})
        collector.AddBytes(counted.stream, id, counted.bytes, counted.received);
    // Incoming voice, outgoing voice (stream 2), incoming video, outgoing video
    // (stream 4), incoming data, outgoing data.
    EXPECT_EQ(Traffic(data, "GetTrafficTotal"), Six(600, 1200, 1800, 2400, 3000, 3600));

    // Every read closes an interval of every stream: the bytes of the first
    // interval stay in the six-interval mean for six reads, however quickly
    // they follow each other.
    const Six mean(100, 200, 300, 400, 500, 600);
    for (int read = 1; read <= 6; ++read)
        EXPECT_EQ(Traffic(data, "GetTrafficDifferential"), mean) << "read " << read;
    EXPECT_EQ(Traffic(data, "GetTrafficDifferential"), Six(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(Traffic(data, "GetTrafficTotal"), Six(600, 1200, 1800, 2400, 3000, 3600));
}

TEST_F(CollectorOnBus, ActiveAndSecuredFollowEachStreamsFlags)
{
    Ring(events, 0, 1, First);
    const std::string data = ConferenceData(1);
    auto flags = [&] { return Flags(data); };
    EXPECT_EQ(flags(), std::vector<bool>(6, false));
    collector.SetStreamConnected(2, id, true);
    collector.SetStreamSecured(3, id, true);
    EXPECT_EQ(flags(), (std::vector<bool>{true, false, false, false, true, false}));
    // The data stream's secured flag is its own, apart from whether it is connected.
    collector.SetStreamSecured(5, id, true);
    EXPECT_EQ(flags(), (std::vector<bool>{true, false, false, false, true, true}));
    collector.SetStreamConnected(5, id, true);
    collector.SetStreamSecured(5, id, false);
    EXPECT_EQ(flags(), (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_GT(Property<double>(data, Data, "StartTime"), 0.0);
}

TEST_F(CollectorOnBus, AConferenceTheCollectorDoesNotKnowGivesNothing)
{
    Ring(events, 0, 1, First);
    Ring(events, 1, 2, Second);
    const std::string first = ConferenceData(1);
    const std::string unknown = ConferenceData(2);
    collector.AddBytes(1, id, 600, true);
    collector.SetStreamConnected(1, id, true);
    collector.SetStreamSecured(1, id, true);
    auto nothing = [&](const std::string& path) {
        EXPECT_EQ(Traffic(path, "GetTrafficTotal"), Six(0, 0, 0, 0, 0, 0));
        EXPECT_EQ(Traffic(path, "GetTrafficDifferential"), Six(0, 0, 0, 0, 0, 0));
        EXPECT_FALSE(Property<bool>(path, Data, "VoiceActive"));
        EXPECT_FALSE(Property<bool>(path, Data, "VoiceSecured"));
        EXPECT_DOUBLE_EQ(Property<double>(path, Data, "StartTime"), 0);
    };
    nothing(unknown);

    // The line closes and the control connection removes the record: the
    // client's object of the closed line reads nothing any more.
    LineState(events, 2, First, 7);
    EXPECT_EQ(std::get<0>(Traffic(first, "GetTrafficTotal")), 600);
    collector.RemoveConference(id);
    nothing(first);
}

// Two clients polling one conference: each differential read, whoever makes
// it, closes an interval of the conference's streams for every reader. Bytes
// that arrive evenly between one client's polls are thus spread over twice as
// many intervals, and each client reads half the bytes per poll that it reads
// alone; the totals are the same for both.
TEST_F(CollectorOnBus, TwoClientsPollingOneConferenceEachReadHalfTheRate)
{
    Ring(events, 0, 1, First);
    const std::string mine = ConferenceData(1);
    auto voiceIn = [&](const std::string& path, BusClient* client = nullptr) {
        return std::get<0>(Traffic(path, "GetTrafficDifferential", client));
    };
    // Alone, 600 bytes between polls read as 600 once the window is full of them.
    std::int32_t alone = 0;
    for (int poll = 0; poll < 6; ++poll) {
        collector.AddBytes(1, id, 600, true);
        alone = voiceIn(mine);
    }
    EXPECT_EQ(alone, 600);

    BusClient other;
    const std::string otherRoot = other.CreateInstance("CorvexAPI.Corvex");
    const std::string otherManager = other.Get(otherRoot, "ConferenceManager");
    Ring(events, 1, 1, First, 2);
    const std::string theirs = ConferenceData(1, otherManager, &other);
    ASSERT_NE(theirs, "/");
    // The same 600 bytes per poll of each client, the two polling in turn.
    std::int32_t mineRead = 0, theirsRead = 0;
    for (int poll = 0; poll < 6; ++poll) {
        collector.AddBytes(1, id, 300, true);
        mineRead = voiceIn(mine);
        collector.AddBytes(1, id, 300, true);
        theirsRead = voiceIn(theirs, &other);
    }
    EXPECT_EQ(mineRead, 300);
    EXPECT_EQ(theirsRead, 300);
    EXPECT_EQ(std::get<0>(Traffic(mine, "GetTrafficTotal")), 7200);
    EXPECT_EQ(std::get<0>(Traffic(theirs, "GetTrafficTotal", &other)), 7200);
}

// The conference's media relayed in process: the media double, the engine's
// media control and relay endpoint, and the H.323 peer double as the
// conferencing application. The conference data of line 1 read what the
// relay's streams counted.
class RelayOnBus : public StatisticsOnBus {
protected:
    void SetUp() override
    {
        StatisticsOnBus::SetUp();
        media_testing::OpenCodecAndLogs();
        Ring(events, 0, 1, First);
        data = ConferenceData(1);
    }
    void TearDown() override
    {
        call.Stop();
        server.reset();
        StatisticsOnBus::TearDown();
    }

    // Voice, video and data, enciphered or not, but for the streams the
    // double refuses.
    void Start(bool crypt, const std::vector<int>& refused = {})
    {
        testbed::MediaServerScenario scenario;
        scenario.crypt = crypt;
        scenario.refusedStreams = refused;
        server = std::make_unique<testbed::MediaServerDouble>(std::move(scenario));
        server->Start();
        call.Start(*server, true, true, true, true, refused.size());
    }
    // Ends the conference as the engine does: its control connection's close
    // takes the conference's record away.
    void HangUp()
    {
        call.Stop();
        EXPECT_TRUE(bustest::WaitFor([&] { return Property<double>(data, Data, "StartTime") == 0; }, testbed::Patience));
        server.reset();
    }

    media_testing::LogLines log;
    std::unique_ptr<testbed::MediaServerDouble> server;
    media_testing::RelayCall call{First};
    std::string data;
};

TEST_F(RelayOnBus, TheMediaAreActiveWhileTheStreamsAreUpAndSecuredAsTheSessionSays)
{
    for (const bool crypt : {false, true}) {
        SCOPED_TRACE(crypt);
        Start(crypt);
        EXPECT_EQ(Flags(data), (std::vector<bool>{true, true, true, crypt, crypt, crypt}));
        EXPECT_GT(Property<double>(data, Data, "StartTime"), 0.0);
        HangUp();
        EXPECT_EQ(Flags(data), std::vector<bool>(6, false));
        EXPECT_EQ(Traffic(data, "GetTrafficTotal"), Six(0, 0, 0, 0, 0, 0));
    }
}

TEST_F(RelayOnBus, AMediumWhoseStreamsFailToConnectIsInactiveWhileTheOthersAreActive)
{
    const struct {
        const char* name;
        std::vector<int> refused;
        std::vector<bool> active;  // voice, video, data
    } cases[] = {
        {"data", {5}, {true, true, false}},
        {"video both ways", {3, 4}, {true, false, true}},
        // The voice that goes out still flows.
        {"voice in", {1}, {true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(true, c.refused);
        // Each refused stream logs its failed connect: 6020, 6023, ... 6032.
        for (const int stream : c.refused)
            EXPECT_TRUE(log.WaitFor(std::to_string(6017 + 3 * stream) + " ")) << stream;
        const std::vector<bool> flags = Flags(data);
        EXPECT_EQ(std::vector<bool>(flags.begin(), flags.begin() + 3), c.active);
        HangUp();
    }
}

TEST_F(RelayOnBus, TotalsAreTheBytesTheMediaServerCountedOnEachStream)
{
    for (const bool crypt : {false, true}) {
        SCOPED_TRACE(crypt);
        Start(crypt);
        const std::string session = server->Hellos().front().sessionId;
        std::atomic<int> dataIn = 0;
        cxa::ApplicationSharing::Instance().SetDataSink([&](const std::uint8_t*, std::uint32_t) { ++dataIn; });

        // Voice and video both ways, each packet a frame of its own.
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(call.peer->SendMedia(1, media_testing::Rtp(0, 20 + i)));
            ASSERT_TRUE(call.peer->SendMedia(2, media_testing::Rtp(1, 900 + i)));
            ASSERT_EQ(server->Inject(1, media_testing::Rtp(0, 24 + i)), 1u);
            ASSERT_EQ(server->Inject(3, media_testing::Rtp(2, 1000 + i)), 1u);
            ASSERT_EQ(server->Inject(5, media_testing::Bytes(100 + i, 0x42)), 1u);
        }
        // The sharing bytes go out in frames short enough for their length
        // field: this many make two.
        const media_testing::Bytes sharing(70000, 0x17);
        cxa::ApplicationSharing::Instance().SendData(sharing.data(), static_cast<std::uint32_t>(sharing.size()));

        EXPECT_EQ(call.peer->WaitForMedia(1, 3, testbed::PatienceMs).size(), 3u);
        EXPECT_EQ(call.peer->WaitForMedia(2, 3, testbed::PatienceMs).size(), 3u);
        EXPECT_TRUE(bustest::WaitFor([&] { return dataIn == 3; }, testbed::Patience));
        EXPECT_TRUE(server->WaitUntil([](testbed::MediaServerDouble& s) {
            return s.Frames(2).size() == 3 && s.Frames(4).size() == 3 && s.Frames(5).size() == 2;
        }));
        cxa::ApplicationSharing::Instance().SetDataSink(nullptr);

        auto counted = [&](int stream) { return server->CountedOn(session, stream); };
        const Six expected(static_cast<std::int32_t>(counted(1).sent), static_cast<std::int32_t>(counted(2).received),
                           static_cast<std::int32_t>(counted(3).sent), static_cast<std::int32_t>(counted(4).received),
                           static_cast<std::int32_t>(counted(5).sent), static_cast<std::int32_t>(counted(5).received));
        // Two length fields on the sharing bytes; the hellos count nowhere.
        EXPECT_EQ(std::get<5>(expected), 70004);
        EXPECT_EQ(Traffic(data, "GetTrafficTotal"), expected);
        HangUp();
    }
}

}  // namespace

}  // namespace corvex
