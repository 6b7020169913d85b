// The client's way to the engine, against the fake engine on a private bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include "orvane/engine/EngineConnection.h"
#include "orvane/testengine/FakeEngine.h"
#include "testsupport/QtTestEnvironment.h"
#include "testbed/common/Patience.h"

namespace {

using engine::EngineRef;
using testengine::FakeFailure;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testsupport::QtTestEnvironment<QCoreApplication>("client_engine_tests"));

class EngineConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_Fake.Start()); }
    void TearDown() override
    {
        // Whatever a test took, the client has given back by now.
        EXPECT_TRUE(m_Fake.WaitUntil([&] { return m_Fake.References() == 0; })) << m_Fake.References() << " held";
        EXPECT_EQ(m_Fake.OverReleases(), 0);
    }

    // Every call that the client sent before this one has reached the fake.
    void RoundTrip(const EngineRef<corvexapi::ICorvex>& root) { root.Property<QString>("Version"); }

    testengine::FakeEngine m_Fake;
    engine::EngineConnection m_Engine;
};

TEST_F(EngineConnectionTest, ActivationGivesOneReferenceThatTheLastCopyGivesBackOnce)
{
    auto root = m_Engine.CreateCorvex();
    ASSERT_TRUE(root);
    EXPECT_EQ(m_Fake.ArgumentsOf("IClassFactory.CreateInstance"), QVariantList{QStringLiteral("CorvexAPI.Corvex")});
    EXPECT_EQ(m_Fake.References(root.Path()), 1);

    auto copy = root;
    root.Reset();
    RoundTrip(copy);
    EXPECT_EQ(m_Fake.References(copy.Path()), 1) << "a copy going must not give the reference back";

    const QString path = copy.Path();
    copy.Reset();
    ASSERT_TRUE(m_Fake.WaitUntil([&] { return m_Fake.References(path) == 0; }));
    EXPECT_EQ(m_Fake.ArgumentsOf("IUnknown.Release"), QVariantList{path});
}

// An engine that gave its bus name back as it leaves answers the activation
// routed to it just then with CO_E_SERVER_STOPPING: the client asks once more,
// and reports only a second refusal.
TEST_F(EngineConnectionTest, AnActivationRefusedByALeavingEngineIsAskedOnceMore)
{
    const QString stopping = QStringLiteral("com.velmora.CorvexAPI.Error.CO_E_SERVER_STOPPING");
    const struct {
        int refusals;
        bool made;
    } cases[] = {{1, true}, {2, false}};
    int asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusals);
        m_Fake.Fail(QStringLiteral("IClassFactory.CreateInstance"), FakeFailure::NamedError, stopping, c.refusals);
        QSignalSpy failures(&m_Engine, &engine::EngineConnection::CallFailed);

        auto root = m_Engine.CreateCorvex();

        EXPECT_EQ(static_cast<bool>(root), c.made);
        asked += 2;
        EXPECT_EQ(m_Fake.ArgumentsOf("IClassFactory.CreateInstance").size(), asked) << "asked more than once more";
        if (c.made) {
            EXPECT_EQ(failures.count(), 0);
            EXPECT_EQ(m_Fake.References(root.Path()), 1);
        } else {
            ASSERT_EQ(failures.count(), 1);
            EXPECT_EQ(failures.at(0).at(0).toString(), stopping);
        }
    }
    m_Fake.Fail(QStringLiteral("IClassFactory.CreateInstance"), FakeFailure::None);
}

TEST_F(EngineConnectionTest, MembersPropertiesAndObjectsGoThroughTheGeneratedProxies)
{
    m_Fake.SetValue("ICorvex.Version", QStringLiteral("1.0.0043.7"));
    m_Fake.SetValue("ICorvex.StartRenewick", true);
    auto root = m_Engine.CreateCorvex();
    EXPECT_EQ(root.Property<QString>("Version"), QStringLiteral("1.0.0043.7"));
    EXPECT_TRUE(root.Call(&corvexapi::ICorvex::StartRenewick));

    auto home = root.Object<corvexapi::IHomeConnection>(&corvexapi::ICorvex::HomeConnection);
    ASSERT_TRUE(home);
    EXPECT_EQ(m_Fake.References(home.Path()), 1);
    EXPECT_TRUE(home.SetProperty("Busy", true));
    EXPECT_TRUE(m_Fake.Value("IHomeConnection.Busy").toBool());
    EXPECT_TRUE(home.Property<bool>("Busy"));
    EXPECT_TRUE(home.Invoke(&corvexapi::IHomeConnection::LogOut));

    // An object the engine does not have is no object, and not a failure.
    QSignalSpy failures(&m_Engine, &engine::EngineConnection::CallFailed);
    m_Fake.Fail(QStringLiteral("IHomeConnection.Status"), testengine::FakeFailure::NoObject);
    EXPECT_FALSE(home.Object<corvexapi::IUnknown>(&corvexapi::IHomeConnection::Status));
    EXPECT_EQ(failures.count(), 0);
}

TEST_F(EngineConnectionTest, EventsArriveAsQtSignalsOnTheWindowThread)
{
    auto root = m_Engine.CreateCorvex();
    auto events = m_Engine.Events(root);
    ASSERT_NE(events, nullptr);
    QSignalSpy message(events.get(), &corvexapi::_ICorvexEvents::OnAPIMessage);
    QSignalSpy logIn(events.get(), &corvexapi::_ICorvexEvents::OnLogIn);
    QThread* deliveredOn = nullptr;
    QObject::connect(events.get(), &corvexapi::_ICorvexEvents::OnLogIn, [&] { deliveredOn = QThread::currentThread(); });
    // The subscriptions reach the bus from Qt's bus thread, in no fixed order
    // with the calls made meanwhile: each event is sent again every 50 ms
    // until one has arrived, so that the bus is known to have taken both; a
    // last message, which comes after every probe the fake engine sent,
    // clears the way.
    const auto taken = [&](QSignalSpy& spy, const char* name, const QVariantList& arguments) {
        const QDeadlineTimer deadline(testbed::Patience);
        while (spy.count() == 0 && !deadline.hasExpired()) {
            if (!m_Fake.Emit(name, arguments))
                return false;
            spy.wait(50);
        }
        return spy.count() > 0;
    };
    ASSERT_TRUE(taken(message, "OnAPIMessage", {QStringLiteral("probe")}));
    ASSERT_TRUE(taken(logIn, "OnLogIn", {true, 0, QString()}));
    ASSERT_TRUE(m_Fake.Emit("OnAPIMessage", {QStringLiteral("last probe")}));
    const QDeadlineTimer deadline(testbed::Patience);
    while (message.constLast().at(0).toString() != QStringLiteral("last probe") && !deadline.hasExpired())
        message.wait(static_cast<int>(deadline.remainingTime()));
    ASSERT_EQ(message.constLast().at(0).toString(), QStringLiteral("last probe"));
    message.clear();
    logIn.clear();
    deliveredOn = nullptr;

    ASSERT_TRUE(m_Fake.Emit("OnAPIMessage", {QStringLiteral("The server restarts at noon.")}));
    ASSERT_TRUE(m_Fake.Emit("OnLogIn", {false, 1203, QStringLiteral("Wrong password.")}));
    ASSERT_TRUE(logIn.wait(testbed::PatienceMsInt));
    ASSERT_EQ(message.count(), 1);
    EXPECT_EQ(message.at(0).at(0).toString(), QStringLiteral("The server restarts at noon."));
    EXPECT_EQ(logIn.at(0), (QVariantList{false, 1203, QStringLiteral("Wrong password.")}));
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

// A named error, "no object" and a stall each end as a failed call with no
// object; only the stall costs the time-out, during which the thread's events
// wait.
TEST_F(EngineConnectionTest, FailedObjectGettersGiveNoObject)
{
    struct Case {
        FakeFailure failure;
        const char* expectedError;  // nullptr: not reported as a failed call
    } const cases[] = {
        {FakeFailure::NamedError, "com.velmora.CorvexAPI.Error.E_ACCESSDENIED"},
        {FakeFailure::NoObject, nullptr},
        {FakeFailure::Stall, "org.freedesktop.DBus.Error.NoReply"},
    };
    auto root = m_Engine.CreateCorvex();
    ASSERT_TRUE(root);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure));
        // Only the stall waits out the bound, so only its call has a short
        // one: any other call of a busy computer may take longer.
        root.Proxy()->setTimeout(c.failure == FakeFailure::Stall ? 300 : m_Engine.CallTimeout());
        m_Fake.Fail("ICorvex.HomeConnection", c.failure, QStringLiteral("com.velmora.CorvexAPI.Error.E_ACCESSDENIED"));
        QSignalSpy failures(&m_Engine, &engine::EngineConnection::CallFailed);
        bool eventsRan = false;
        QTimer tick;
        tick.setSingleShot(true);
        QObject::connect(&tick, &QTimer::timeout, [&] { eventsRan = true; });
        tick.start(0);

        const auto home = root.Object<corvexapi::IHomeConnection>(&corvexapi::ICorvex::HomeConnection);

        EXPECT_FALSE(home);
        EXPECT_FALSE(eventsRan) << "no event runs inside a call, not even during a time-out";
        if (c.expectedError == nullptr) {
            EXPECT_EQ(failures.count(), 0);
        } else {
            ASSERT_EQ(failures.count(), 1);
            EXPECT_EQ(failures.at(0).at(0).toString(), QString::fromLatin1(c.expectedError));
        }
    }
    // The engine answers again once the member is healed.
    root.Proxy()->setTimeout(m_Engine.CallTimeout());
    m_Fake.Fail("ICorvex.HomeConnection", FakeFailure::None);
    EXPECT_TRUE(root.Object<corvexapi::IHomeConnection>(&corvexapi::ICorvex::HomeConnection));
}

TEST_F(EngineConnectionTest, WorkPostedWhileTheEngineAnswersACallRunsOnlyOnceTheCallerReturns)
{
    m_Fake.SetValue("ICorvex.StartRenewick", true);
    auto root = m_Engine.CreateCorvex();
    bool ran = false;
    m_Fake.OnNextCall(QStringLiteral("ICorvex.StartRenewick"), [&] { ran = true; });
    EXPECT_TRUE(root.Call(&corvexapi::ICorvex::StartRenewick));
    EXPECT_FALSE(ran) << "the caller's state cannot change under it during a call";
    // Posted before the answer, it is queued by now.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(ran);
}

TEST_F(EngineConnectionTest, AnEngineLeavingTheBusEndsEveryLaterCallAsAFailure)
{
    auto root = m_Engine.CreateCorvex();
    auto home = root.Object<corvexapi::IHomeConnection>(&corvexapi::ICorvex::HomeConnection);
    ASSERT_TRUE(home);
    QSignalSpy left(&m_Engine, &engine::EngineConnection::EngineLeft);

    m_Fake.Stop();
    ASSERT_TRUE(left.wait(testbed::PatienceMsInt));
    EXPECT_TRUE(m_Engine.IsEngineGone());

    QSignalSpy failures(&m_Engine, &engine::EngineConnection::CallFailed);
    EXPECT_EQ(root.Property<QString>("Version"), QString());
    EXPECT_FALSE(root.Call(&corvexapi::ICorvex::StartRenewick));
    EXPECT_FALSE(home.SetProperty("Busy", true));
    EXPECT_FALSE(root.Object<corvexapi::IHomeConnection>(&corvexapi::ICorvex::HomeConnection));
    EXPECT_EQ(failures.count(), 4);

    // A new engine serves new objects; the old references never reach it, even
    // where its paths repeat the old ones.
    ASSERT_TRUE(m_Fake.Start());
    auto newRoot = m_Engine.CreateCorvex();
    ASSERT_TRUE(newRoot);
    EXPECT_FALSE(m_Engine.IsEngineGone());
    EXPECT_EQ(newRoot.Path(), root.Path());
    home.Reset();
    root.Reset();
    RoundTrip(newRoot);
    EXPECT_EQ(m_Fake.References(newRoot.Path()), 1);
}

}  // namespace
