/*
 * Prepares a fake engine, a movable clock and a window built on demand for the tests. SetUp writes
 * the engine's members into the fake by name, and a test may change them with Set before or after
 * its first call of Window(), which builds the window on the same fake. Values set before that
 * call are there when the window loads. The window takes its time from the virtual clock, so one
 * Advance moves its timers and its time of day together.
 */
#pragma once

#include <QWidget>

#include <memory>

#include "ConferenceFixture.h"
#include "orvane/commdialogs/testing/VirtualClock.h"
#include "../src/ConferenceGrid.h"
#include "orvane/conference/frmConferenceDetails.h"

// The scripted conference of the conference window's tests: Ada (the user)
// talks with Bob on line 1, which started an hour, two minutes and three
// seconds before the test's clock; the inbox holds two items from Bob, one
// from Carol and one without a sender. Times move only on the virtual clock.
class ConferenceDetailsFixture : public ConferenceFixture {
protected:
    static constexpr double kNow = 45000.5;  // 15 March 2023, 12:00
    // Times are counted in days, so a second is 1/86400 of one.
    static constexpr double kSecond = 1.0 / 86400.0;
    static constexpr char kAda[] = "{00000000-0000-0000-0000-00000000000A}";
    static constexpr char kBob[] = "{00000000-0000-0000-0000-00000000000B}";
    static constexpr char kCarol[] = "{00000000-0000-0000-0000-00000000000C}";

    void SetUp() override
    {
        ConferenceFixture::SetUp();
        m_Root = m_Engine.CreateCorvex();
        ASSERT_TRUE(m_Root);
        Set("IOptions.ConferencingDevice", 1);
        Set("IUserData.UserID", QLatin1String(kAda));
        Set("IStatus.GlimraBandwidth", 131072);
        Set("IApplicationSharing.Bandwidth", 65536);
        Set("IApplicationSharing.ScreenName", QStringLiteral("Bob Builder "));
        AddMessage(1, QLatin1String(kBob), 8, QStringLiteral("Call"), kNow - 2);
        AddMessage(2, QLatin1String(kCarol), 11, QStringLiteral("Lunch?"), kNow - 1);
        AddMessage(3, QLatin1String(kBob), 4, QStringLiteral("Missed you"), kNow - 0.5);
        AddMessage(4, QString(), 11, QStringLiteral("From nobody"), kNow - 3);
        Set("IInbox.Count", 4);
    }

    void TearDown() override
    {
        // The window goes before the engine root it was built with, and both go before the base
        // fixture is torn down.
        m_Window.reset();
        m_Root.Reset();
        // Tests point this at a QWidget on their own stack, which is gone by now.
        MainModule::g_MainFrm = nullptr;
        ConferenceFixture::TearDown();
    }

    void Set(const char* member, const QVariant& value) { m_Fake.SetValue(QLatin1String(member), value); }
    void Set(const QString& member, const QVariant& value) { m_Fake.SetValue(member, value); }

    // Writes one inbox item under its 1-based index, with the id 100 + index, so item 3 gets 103.
    // IInbox.Count is left alone and has to be set separately.
    void AddMessage(int index, const QString& from, int type, const QString& subject, double received)
    {
        const QString prefix = QStringLiteral("IInbox.Message.%1.").arg(index);
        Set(prefix + QStringLiteral("MessageID"), 100 + index);
        Set(prefix + QStringLiteral("FromID"), from);
        Set(prefix + QStringLiteral("From"), QStringLiteral("Sender %1").arg(index));
        Set(prefix + QStringLiteral("ItemType"), type);
        Set(prefix + QStringLiteral("Subject"), subject);
        Set(prefix + QStringLiteral("Received"), received);
    }

    void AddParticipant(int index, const QString& id, const QString& first, const QString& last, bool voice = true,
                        bool video = true, bool data = false)
    {
        const QString prefix = QStringLiteral("IConferenceData.1.Participant.%1.").arg(index);
        Set(prefix + QStringLiteral("UserID"), id);
        Set(prefix + QStringLiteral("FirstName"), first);
        Set(prefix + QStringLiteral("LastName"), last);
        Set(prefix + QStringLiteral("CanUseVoice"), voice);
        Set(prefix + QStringLiteral("CanUseVideo"), video);
        Set(prefix + QStringLiteral("CanUseData"), data);
    }

    // Line 1 holds the started conference of Ada and Bob and is the active line.
    void StartScriptedConference()
    {
        Set("IConferenceData.1.Status", 2);
        Set("IConferenceData.1.Role", 1);
        Set("IConferenceData.1.Type", 3);
        Set("IConferenceData.1.SiteType", 2);
        // 3723 seconds are 1 * 3600 + 2 * 60 + 3, which the window shows as 01:02:03.
        Set("IConferenceData.1.StartTime", kNow - 3723 * kSecond);
        Set("IConferenceData.1.VoiceActive", true);
        Set("IConferenceData.1.VideoActive", true);
        Set("IConferenceData.1.DataSecured", true);
        Set("IConferenceData.1.Traffic", QVariantList{640, 1280, 3200, 1600, 12800, 6400});
        AddParticipant(1, QLatin1String(kAda), QStringLiteral("Ada"), QStringLiteral("Lovelace"), true, true, true);
        AddParticipant(2, QLatin1String(kBob), QStringLiteral("Bob"), QStringLiteral("Builder"), true, false, false);
        Set("IConferenceData.1.ParticipantCount", 2);
        Set("IConferenceManager.ActiveLine", 1);
    }

    engine::EngineRef<corvexapi::IConferenceData> LineData(int line = 1)
    {
        const auto manager = m_Root.Object<corvexapi::IConferenceManager>(&corvexapi::ICorvex::ConferenceManager);
        return manager.Object<corvexapi::IConferenceData>(&corvexapi::IConferenceManager::GetConferenceData, line);
    }

    // Builds the window on the first call and returns the same one afterwards. A test that resets
    // m_Window gets a new one, which loads from the fake's present values.
    frmConferenceDetails& Window()
    {
        if (!m_Window) {
            m_Window = std::make_unique<frmConferenceDetails>(m_Root);
            // The clock counts milliseconds: 500 of them add 0.5 * kSecond to kNow.
            m_Window->m_Now = [this] { return kNow + static_cast<double>(m_Clock.Now()) / 1000.0 * kSecond + m_ExtraDays; };
            m_Window->resize(760, 300);
        }
        return *m_Window;
    }

    // `main` stands for the shown main window, and the engine will say the
    // user captures the desktop when the sharing starts.
    frmConferenceDetails& AboutToShare(QWidget& main)
    {
        main.show();
        // The address is kept, not a copy, so `main` has to live as long as the window may show or
        // hide it.
        MainModule::g_MainFrm = &main;
        Set("IConferenceManager.ActiveLine", 1);
        Set("IApplicationSharing.Status", 2);
        return Window();
    }

    // Counts the calls recorded so far in the whole test, those of an earlier window included, so
    // tests with several cases compare the count before and after.
    int CallsOf(const char* member) const { return static_cast<int>(m_Fake.ArgumentsOf(QLatin1String(member)).size()); }

    // The sharing row's cells.
    QString Cell(const char* key) { return Window().ctrlApplications->CellText(0, QLatin1String(key)); }
    int CellValue(const char* key) { return Window().ctrlApplications->CellValue(0, QLatin1String(key)).toInt(); }

    VirtualClock m_Clock;
    double m_ExtraDays = 0;
    engine::EngineRef<corvexapi::ICorvex> m_Root;
    // Declared last and so destroyed first, should TearDown not have done it: its time function
    // reads the clock through the fixture.
    std::unique_ptr<frmConferenceDetails> m_Window;
};
