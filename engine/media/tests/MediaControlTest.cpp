/*
 * Checks the control connection to a media server against a double that follows a scenario: its
 * answers, keys, silences and closes. The fixture starts the double, connects a MediaCenter to it
 * on the loopback and lets a RecordingEndPoint stand for the conferencing application. Tests then
 * read the messages the double got, the calls the end point recorded, the results and answers that
 * reached home, and the log. Tests with several rows reuse the centre and exchange, so a row waits
 * for its connection's deletion and clears the records before the next begins. The answer time-out
 * is static and is set before the wait it governs.
 */
#include <gtest/gtest.h>

#include "corvex/media/testing/LogLines.h"
#include "MediaTestSupport.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ctl/Network.h"
#include "ctl/ReportCenter.h"
#include "ctl/ReportDevice.h"
#include "ctl/SecurityCodec.h"
#include "ctl/XMLDocument.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"
#include "corvex/media/MediaCenter.h"
#include "corvex/media/MediaExchange.h"
#include "corvex/media/testing/RecordingEndPoint.h"
#include "corvex/media/MediaServerControlConnection.h"
#include "testbed/common/Patience.h"
#include "testbed/common/LoopbackListening.h"
#include "testbed/media/MediaServerDouble.h"
#include "MediaTestSupport.h"

namespace {

using namespace mediatest;
using testbed::MediaServerDouble;
using testbed::MediaServerScenario;
using Stage = MediaServerScenario::Stage;

// A connection's first and last lines. A connection of an earlier case or
// row may still end (on its worker) while the next one runs: a row waits for
// the lines of its own connection, the first created since it began.
const char* const Created = "6200 ";
const char* const Deleted = "6201 MediaServerControlChannel object deleted.";

// Members are destroyed in reverse order: the centre goes first, while the server, the exchange
// and home it works with still exist, and `joined` goes last.
class MediaControlConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctl::SecurityCodec::Initialize(1);
        // Each test needs a key exchange, and this same value is what the first message carries as
        // APP.PR.
        ASSERT_NE(ctl::SecurityCodec::AvailableProviders(), 0u);
        corvex::LogGroups::Set(8, true);
        corvex::LogGroups::Set(10, true);
    }

    // Starts the double and connects the centre to it.
    void Start(MediaServerScenario scenario = {}, std::uint16_t tunnel = 0)
    {
        // The scenario is fixed before the double starts. The port is known only once it listens,
        // so Connect has to come last.
        server = std::make_unique<MediaServerDouble>(std::move(scenario));
        server->Start(tunnel);
        Connect(server->Port(), tunnel);
    }
    // The port goes into one of two fields. With tunnel 0 it becomes controlPort; with tunnel 5 it
    // becomes controlPortTunnel, and tunnelPort is 5. It is the same listener either way.
    void Connect(std::uint16_t port, std::uint16_t tunnel = 0)
    {
        MediaCenter::MediaServer where;
        where.conferenceId = Conference();
        where.host = "127.0.0.1";
        (tunnel ? where.controlPortTunnel : where.controlPort) = port;
        where.tunnelPort = tunnel;
        center.Connect(where, "", tunnel != 0, true, false, true);
    }
    // The session is granted and the call placed.
    bool SessionUp()
    {
        // The three are SetMediaParameters, MakeCall and OpenDataStream. The count is exact, so
        // calls left from an earlier row would spoil it: three old ones would end the wait at
        // once. That is why rows call ClearRecord.
        return Recorder().WaitUntil([](const auto& calls) { return calls.size() == 3; });
    }
    // The exchange owns the end point it was built with; this finds it again for the test.
    RecordingEndPoint& Recorder() { return *RecordingEndPoint::Of(exchange); }
    // Sends a request and waits until the double has what it sent; the requests
    // run in order, so a join request behind it marks the end.
    void SendRequest(ctl::XMLDocument* request) { center.Control().SendRequest(request); }
    // The caller gets a bare pointer and passes it to SendRequest, which takes the document over.
    static ctl::XMLDocument* Request(std::int32_t rid)
    {
        auto* request = new ctl::XMLDocument;
        request->SetValue("RID", rid);
        return request;
    }

    mediatest::WorkersJoined joined;
    media_testing::PatientAnswers patience;
    LogLines log;
    Home home;
    // Stands before center, which is built with its address.
    MediaExchange exchange{std::make_unique<RecordingEndPoint>(true)};
    // Null until Start, and again after a row's reset.
    std::unique_ptr<MediaServerDouble> server;
    MediaCenter center{home, &exchange};
};

TEST_F(MediaControlConnection, KeyExchangeAndSessionDirectlyAndThroughATunnel)
{
    // 0 stands for a direct connection, any other value for a tunnel with that number.
    for (const std::uint16_t tunnel : {0, 5}) {
        SCOPED_TRACE(tunnel);
        // A fresh log for each row, so that the first connection created in it is the row's own.
        LogLines lines;
        Start({}, tunnel);
        ASSERT_TRUE(SessionUp());
        const auto messages = server->Messages();
        // Nothing beyond the two requests of the set-up may have been sent by now.
        ASSERT_EQ(messages.size(), 2u);
        auto initial = Parse(messages[0].text);
        EXPECT_EQ(messages[0].name, "InitialConnectRQ");
        // The session key comes only with the answer to this message, so it has to go in plain;
        // the next one is ciphered.
        EXPECT_FALSE(messages[0].ciphered);
        EXPECT_EQ(Text(*initial, "PID"), "1111");
        EXPECT_EQ(Text(*initial, "VER"), "0.0.0000.0");
        EXPECT_NE(Text(*initial, "APP.PK"), "(none)");
        EXPECT_EQ(Text(*initial, "APP.PR"), std::to_string(ctl::SecurityCodec::AvailableProviders()));
        auto session = Parse(messages[1].text);
        EXPECT_EQ(messages[1].name, "SessionRQ");
        EXPECT_TRUE(messages[1].ciphered);
        EXPECT_EQ(Text(*session, "PID"), "1");
        EXPECT_EQ(Text(*session, "VER"), "1.0.0040.0");
        EXPECT_EQ(Text(*session, "CID"), ConferenceText);
        EXPECT_EQ(Text(*session, "NAME"), "Local User");
        EXPECT_EQ(Text(*session, "CAP"), "3");

        // Differs from machine to machine, so the expected MakeCall text is put together at run
        // time.
        ctl::String computer;
        ctl::GetComputerName(computer);
        // The whole record is compared, so the order counts too: media parameters, then the call,
        // then the data stream.
        EXPECT_EQ(Recorder().Calls(), (std::vector<std::string>{"SetMediaParameters 3 Zarno Media Server 101",
                                                                 std::string("MakeCall ") + computer.c_str(),
                                                                 "OpenDataStream"}));
        const MediaSession& record = center.Control().Session();
        // The first row expects false, false and 0 here, the second true, true and 5.
        EXPECT_EQ(record.throughTunnel, tunnel != 0);
        EXPECT_EQ(record.streamTunnel, tunnel != 0);
        EXPECT_EQ(record.tunnel, tunnel);
        ctl::String sid;
        record.sessionId.ToString(sid);
        EXPECT_EQ(sid, server->Scenario().sessionId);
        const auto ports = server->Scenario().ports;
        // The scenario's ports are one flat list, and this names the fields in its order. A port
        // stored in its neighbour's field, such as voiceOut in voiceIn, shows up as a difference.
        EXPECT_EQ((std::vector<std::uint32_t>{record.voiceIn, record.voiceOut, record.voiceInTunnel,
                                              record.voiceOutTunnel, record.videoIn, record.videoOut,
                                              record.videoInTunnel, record.videoOutTunnel, record.data,
                                              record.dataTunnel}),
                  std::vector<std::uint32_t>(ports.begin(), ports.end()));
        EXPECT_TRUE(record.crypt);
        for (const ctl::String* key :
             {&record.voiceInKey, &record.voiceOutKey, &record.videoInKey, &record.videoOutKey, &record.dataKey})
            EXPECT_FALSE(key->empty());
        EXPECT_EQ(server->SessionsOf(ConferenceText), 1u);

        // The join is confirmed once the call is up.
        EXPECT_TRUE(home.results.empty());
        // The end point only records, so the test itself reports that the call is up. `first`
        // tells whether the join failed: false here, true in the tests of failures.
        exchange.OnCallEstablished();
        ASSERT_EQ(home.results.size(), 1u);
        EXPECT_FALSE(home.results[0].first);
        EXPECT_EQ(home.results[0].second, Conference());

        // Ending the conference closes the connection and clears the call.
        center.Disconnect(Conference(), false);
        // The connection ends on its worker; the double must not be taken down before that.
        EXPECT_TRUE(lines.WaitForObject(Created, Deleted));
        EXPECT_EQ(exchange.GetState(), MediaExchange::AfterReset);
        // The test plays the application once more: the cleared call is reported as finished
        // before the next row uses the same exchange.
        exchange.OnCallFinished();
        home.results.clear();
        Recorder().ClearRecord();
        server.reset();
    }
}

TEST_F(MediaControlConnection, PlainStreamsKeepTheirKeys)
{
    MediaServerScenario scenario;
    // Only the flag changes: the double still sends the keys, and the session record keeps them.
    scenario.crypt = false;
    Start(scenario);
    ASSERT_TRUE(SessionUp());
    EXPECT_FALSE(center.Control().Session().crypt);
    EXPECT_FALSE(center.Control().Session().dataKey.empty());
}

TEST_F(MediaControlConnection, EachRequestSendsItsMessage)
{
    Start();
    ASSERT_TRUE(SessionUp());
    auto* params = Request(107);
    params->SetValue("GLM.CTRL", true);
    params->SetValue("GLM.BNDW", std::uint32_t{64000});
    params->SetValue("USER.NAME", "Alice");
    // Lacks GLM.BNDW and USER.NAME, so no message may come of it.
    auto* incomplete = Request(107);
    incomplete->SetValue("GLM.CTRL", true);
    auto* noRid = new ctl::XMLDocument;
    // Eight requests, five messages: the one without a RID, the incomplete 107 and the 106 send
    // nothing. The join, 105, stands last, so its arrival shows that those before it have been
    // dealt with.
    for (ctl::XMLDocument* request :
         {Request(100), Request(102), Request(104), noRid, incomplete, Request(106), params, Request(105)})
        SendRequest(request);
    ASSERT_TRUE(server->WaitUntil([](MediaServerDouble& s) { return s.Count("GlimraJoinRQ") == 1; }));
    // The double answers start and stop: both answers are in once its last
    // answer came.
    ASSERT_TRUE(home.WaitFor(0, 2));
    std::vector<std::string> names;
    for (const auto& message : server->Messages())
        names.push_back(message.name);
    // Two messages of the set-up and five of the requests, in the order they were sent.
    EXPECT_EQ(names, (std::vector<std::string>{"InitialConnectRQ", "SessionRQ", "GlimraStartRQ", "GlimraStopRQ",
                                               "GlimraInviteDisplaysRQ", "GlimraChangeParamsRQ", "GlimraJoinRQ"}));
    const auto messages = server->Messages();
    // The start and the stop request, behind the two messages of the set-up.
    for (std::size_t i : {2, 3}) {
        auto message = Parse(messages[i].text);
        EXPECT_EQ(Text(*message, "SID"), server->Scenario().sessionId);
        EXPECT_EQ(Text(*message, "CONF.ID"), ConferenceText);
        EXPECT_EQ(Text(*message, "VER"), "1.0.0040.0");
    }
    // The names change on the way: GLM.CTRL arrives as CTRL, with true written as 1, GLM.BNDW as
    // BNDW and USER.NAME as SCN.
    auto changed = Parse(messages[5].text);
    EXPECT_EQ(Text(*changed, "CTRL"), "1");
    EXPECT_EQ(Text(*changed, "BNDW"), "64000");
    EXPECT_EQ(Text(*changed, "SCN"), "Alice");
}

TEST_F(MediaControlConnection, AnswersAndEventsBecomeNotifications)
{
    // The first two columns are the errors the double answers with, the others the RET.VAL
    // expected at home. -1 becomes 0, 3 becomes 17 and 4 becomes 18, while 0, 2 and 5 all become
    // 3. Start and stop share this table: 3 gives 17 for either.
    const struct {
        int startError;
        int stopError;
        std::int32_t startResult;
        std::int32_t stopResult;
    } rows[] = {{-1, -1, 0, 0}, {3, 4, 17, 18}, {5, 2, 3, 3}, {0, 3, 3, 17}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.startError);
        LogLines lines;
        MediaServerScenario scenario;
        scenario.startError = row.startError;
        scenario.stopError = row.stopError;
        Start(scenario);
        ASSERT_TRUE(SessionUp());
        SendRequest(Request(100));
        SendRequest(Request(102));
        // The first number counts results, the second answers; here both answers must be in before
        // they are read by position.
        ASSERT_TRUE(home.WaitFor(0, 2));
        EXPECT_EQ(Text(*home.answers[0], "RID"), "101");
        EXPECT_EQ(Text(*home.answers[0], "RET.VAL"), std::to_string(row.startResult));
        EXPECT_EQ(Text(*home.answers[1], "RID"), "103");
        EXPECT_EQ(Text(*home.answers[1], "RET.VAL"), std::to_string(row.stopResult));
        // Only the row {3, 4, 17, 18} comes here, and it checks the text for 18 below as well.
        if (row.startResult == 17) {
            EXPECT_EQ(Text(*home.answers[0], "RET.DESC"),
                      "Start application sharing failed. Somebody already started application sharing.");
        }
        if (row.stopResult == 18) {
            EXPECT_EQ(Text(*home.answers[1], "RET.DESC"),
                      "You did not participate in application sharing when request has been made.");
        }
        // The same clean-up as between any two rows: the connection's end first, then the records,
        // the call and the double.
        center.Disconnect(Conference(), false);
        ASSERT_TRUE(lines.WaitForObject(Created, Deleted));
        home.answers.clear();
        exchange.OnCallFinished();
        Recorder().ClearRecord();
        server.reset();
    }

    // Server events: an invitation, changed parameters (a bool is false only
    // for "0"), and a viewer that connected, which goes to the sharing glue.
    Start();
    ASSERT_TRUE(SessionUp());
    EXPECT_EQ(server->Command("invite"), "ok 1");
    EXPECT_EQ(server->Command("displayconnected 1"), "ok 1");
    EXPECT_EQ(server->Command("params 0 64000 Bob Liddell"), "ok 1");
    EXPECT_EQ(server->Command("params 00 100 Carl"), "ok 1");
    // Four events but three notifications, since the connected viewer goes elsewhere. The first
    // parameters are therefore answers[1], although they were the third command.
    ASSERT_TRUE(home.WaitFor(0, 3));
    EXPECT_EQ(Text(*home.answers[0], "RID"), "104");
    EXPECT_EQ(Text(*home.answers[1], "RID"), "108");
    EXPECT_EQ(Text(*home.answers[1], "GLM.CTRL"), "0");
    EXPECT_EQ(Text(*home.answers[1], "GLM.BNDW"), "64000");
    EXPECT_EQ(Text(*home.answers[1], "USER.NAME"), "Bob Liddell");
    EXPECT_EQ(Text(*home.answers[2], "GLM.CTRL"), "1");
}

// Every way the media server can fail a join ends in one failed result for
// the conference, a log line, a closed connection, and no hang.
TEST_F(MediaControlConnection, EveryFailureOfTheServerFailsTheJoinOnce)
{
    // Only a server that keeps silent is waited out: the others must fail by
    // what they say, however slowly the key exchange runs.
    const struct {
        const char* what;
        std::function<void(MediaServerScenario&)> make;
        const char* line;
    } rows[] = {
        {"InitialConnectRJ", [](auto& s) { s.rejectInitial = true; }, "0 Media server session: InitialConnectRJ."},
        {"SessionRJ", [](auto& s) { s.rejectSession = true; }, "0 Media server session: SessionRJ."},
        {"no session key", [](auto& s) { s.omitKey = "APP.SK"; }, "0 Media server session: InitialConnectRS"},
        {"no data stream key", [](auto& s) { s.omitKey = "DATA.SK"; }, "0 Media server session: SessionRS lacks"},
        {"no session id", [](auto& s) { s.omitKey = "SID"; }, "0 Media server session: SessionRS lacks"},
        {"key for another", [](auto& s) { s.foreignKey = true; }, "0 Media server session: the session key"},
        {"silent at InitialConnectRQ", [](auto& s) { s.silentAt = Stage::InitialConnect; }, "6017 "},
        {"silent at SessionRQ", [](auto& s) { s.silentAt = Stage::Session; }, "6017 "},
        {"closes at InitialConnectRQ", [](auto& s) { s.closeAt = Stage::InitialConnect; }, "6018 "},
        {"closes at SessionRQ", [](auto& s) { s.closeAt = Stage::Session; }, "6018 "},
        {"undecipherable SessionRS", [](auto& s) { s.garbledSession = true; }, "6017 "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        LogLines lines;
        MediaServerScenario scenario;
        row.make(scenario);
        // A garbled SessionRS counts as silence: it cannot be read, so the connection goes on
        // waiting until the time-out, and the row expects the same 6017 line.
        const bool silent = scenario.silentAt != Stage::Never || scenario.garbledSession;
        // Static, so it is set before the connection starts and stays until the next row sets it.
        // 300 keeps the silent rows short; the others get the full patience, so that a slow key
        // exchange is not taken for a failure.
        MediaServerControlConnection::SetAnswerTimeout(silent ? 300 : testbed::PatienceMs);
        Start(scenario);
        ASSERT_TRUE(lines.WaitForObject(Created, Deleted));
        // Counts only lines of the row's own connection, so a late line of an earlier one does no
        // harm.
        EXPECT_EQ(lines.CountOfObject(Created, row.line), 1u) << lines.All();
        // Expected in each row, whoever ended the connection; where the server closes, it is also
        // the row's own line.
        EXPECT_EQ(lines.CountOfObject(Created, "6018 "), 1u);
        EXPECT_TRUE(server->WaitUntil([](MediaServerDouble& s) { return s.Closes() == 1; }));
        // Read without waiting, so the failure must have been reported before the connection was
        // deleted.
        ASSERT_EQ(home.results.size(), 1u);
        EXPECT_TRUE(home.results[0].first);
        EXPECT_EQ(home.results[0].second, Conference());
        // The media is set up only after a granted session, so the end point must have heard
        // nothing.
        EXPECT_TRUE(Recorder().Calls().empty());
        home.results.clear();
        server.reset();
    }

    // Nobody listens: the refusal names the conference, not a zero id.
    MediaServerControlConnection::SetAnswerTimeout(testbed::PatienceMs);
    LogLines lines;
    Connect(testbed::FreeLoopbackPort());
    ASSERT_TRUE(lines.WaitForObject(Created, Deleted));
    EXPECT_EQ(lines.CountOfObject(Created, "6017 Control Channel with Media Server failed. Error Code: "), 1u);
    ASSERT_EQ(home.results.size(), 1u);
    EXPECT_TRUE(home.results[0].first);
    EXPECT_EQ(home.results[0].second, Conference());
}

TEST_F(MediaControlConnection, AGrantedSessionWhoseCallNeverComesUpFailsTheJoin)
{
    // The conferencing application neither answers nor refuses: after the
    // answer time-out the join fails like any stalled set-up, so the user is
    // not left in a conference without voice. The time-out is made short only
    // for the media's part: the key exchange before it may take seconds on a
    // loaded machine.
    LogLines lines;
    MediaServerScenario scenario;
    // Runs when the double gets SessionRQ, so the key exchange before it still had the longer
    // time-out.
    scenario.onSessionRequest = [] { MediaServerControlConnection::SetAnswerTimeout(300); };
    Start(scenario);
    // Granted and the call placed; the failure then clears the call, which
    // adds to the calls, so this waits for the first three, not for three.
    ASSERT_TRUE(Recorder().WaitUntil([](const auto& calls) { return calls.size() >= 3; }));
    EXPECT_EQ(Recorder().Calls()[1].rfind("MakeCall ", 0), 0u);
    ASSERT_TRUE(lines.WaitForObject(Created, Deleted));
    // The log line tells this time-out from one of a silent server, which logs 6017.
    EXPECT_EQ(lines.CountOfObject(Created, "0 Media server session: the media did not come up in time"), 1u)
        << lines.All();
    EXPECT_TRUE(server->WaitUntil([](MediaServerDouble& s) { return s.Closes() == 1; }));
    // Counts the join's result, not an answer: one result and no answers.
    ASSERT_TRUE(home.WaitFor(1, 0));
    EXPECT_TRUE(home.results[0].first);
    EXPECT_EQ(home.results[0].second, Conference());
}

TEST_F(MediaControlConnection, ACentreThatGoesMidSessionIsToldNothingMore)
{
    MediaServerScenario scenario;
    // Holds the set-up at a known point: the session is asked for and not yet granted when the
    // centre goes.
    scenario.silentAt = Stage::Session;
    // Started by hand, because Start would connect the fixture's own centre and not the one that
    // goes.
    server = std::make_unique<MediaServerDouble>(scenario);
    server->Start();
    {
        // Declared before the centre, so it is destroyed after it. Both are gone once the block
        // ends, and a later report would reach a dead object.
        Home owner;
        MediaCenter going(owner, &exchange);
        MediaCenter::MediaServer where;
        where.conferenceId = Conference();
        where.host = "127.0.0.1";
        where.controlPort = server->Port();
        going.Connect(where, "", false, true, true, true);
        ASSERT_TRUE(server->WaitUntil([](MediaServerDouble& s) { return s.Count("SessionRQ") == 1; }));
    }
    // The connection outlives its centre for a while and is deleted on its worker, so its end is
    // awaited, as is the close at the server.
    EXPECT_TRUE(log.WaitForObject(Created, Deleted));
    EXPECT_TRUE(server->WaitUntil([](MediaServerDouble& s) { return s.Closes() == 1; }));
}

// Needs no fixture: Connect is not called, so neither a server nor a key exchange is involved.
TEST(MediaControl, WithoutAConnectionAStartOrStopIsAnsweredNotConnected)
{
    // A start, 100, or a stop, 102, is answered with the RID one higher. The other three requests
    // expect nothing back.
    const struct {
        std::int32_t rid;
        std::int32_t answer;  // 0: freed without an answer
    } cases[] = {{100, 101}, {102, 103}, {105, 0}, {106, 0}, {107, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rid);
        Home owner;
        MediaExchange exchange(std::make_unique<RecordingEndPoint>());
        MediaCenter center(owner, &exchange);
        auto* request = new ctl::XMLDocument;
        request->SetValue("CX.ID", std::uint32_t{4});
        request->SetValue("RID", c.rid);
        // The answer is given within this call, so the checks below need no wait.
        center.Control().SendRequest(request);
        if (c.answer == 0) {
            EXPECT_TRUE(owner.answers.empty());
            continue;
        }
        ASSERT_EQ(owner.answers.size(), 1u);
        EXPECT_EQ(Text(*owner.answers[0], "RID"), std::to_string(c.answer));
        EXPECT_EQ(Text(*owner.answers[0], "RET.VAL"), "109");
        EXPECT_EQ(Text(*owner.answers[0], "RET.DESC"), "You are not connected to Zarno Media Server.");
    }
}

}  // namespace
