#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <memory>
#include <vector>

#include "orvane/commdialogs/testing/SignedInFixture.h"
#include "orvane/commdialogs/testing/VirtualClock.h"
#include "zarno/ui/CustomButton.h"
#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/clsCorvex.h"
#include "orvane/shell/clsModalFormContainer.h"
#include "orvane/testengine/FakeEngine.h"
#include "testsupport/TempDir.h"

// A ring-tone player that writes what it was asked into a log; a stop notes
// how many answers the engine had received by then.
class RingLog : public RingTonePlayer {
public:
    RingLog(QStringList& log, const testengine::FakeEngine& fake) : m_Log(log), m_Fake(fake) {}
    bool HasOutputDevice() const override { return true; }
    void Play(const QString& fileName) override { m_Log.append(QStringLiteral("play ") + fileName); }
    void Stop() override
    {
        m_Log.append(QStringLiteral("stop after %1 answers")
                        .arg(m_Fake.ArgumentsOf(QStringLiteral("IConferenceManager.Accept")).size()));
    }

private:
    QStringList& m_Log;
    const testengine::FakeEngine& m_Fake;
};

// The signed-in user with the dialog stack, the ring-tone log and the virtual
// clock of the dialogs' timers. No main window unless a test builds one.
class CallDialogsFixture : public SignedInFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SignIn());
        RegisteredStartUpServices().RingTones = [this] { return std::make_unique<RingLog>(m_Rings, m_Fake); };
        MainModule::ResetRingTonePlayer();
    }

    void TearDown() override
    {
        SignOff();
        MainModule::ResetRingTonePlayer();
        RegisteredStartUpServices().RingTones = nullptr;
        ExpectEverythingReleased();
    }

    // Line `line` holds a conference.
    void Conference(int line, int status, int role = 1, int siteType = 2, int type = 3)
    {
        const QString prefix = QStringLiteral("IConferenceData.%1.").arg(line);
        m_Fake.SetValue(prefix + QLatin1String("Type"), type);
        m_Fake.SetValue(prefix + QLatin1String("Role"), role);
        m_Fake.SetValue(prefix + QLatin1String("SiteType"), siteType);
        m_Fake.SetValue(prefix + QLatin1String("Status"), status);
    }
    void NoConference(int line) { m_Fake.SetValue(QStringLiteral("IConferenceData.%1.Status").arg(line), QVariant()); }

    // A ring tone whose wave file exists; its path.
    QString RingTone(int id, int replayInterval)
    {
        const QString wave = QString::fromStdString((testsupport::TestHome() / "ring.wav").string());
        QFile file(wave);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        m_Fake.SetValue(QStringLiteral("IOptions.RingTone"), id);
        m_Fake.SetValue(QStringLiteral("IRingToneData.%1.ID").arg(id), id);
        m_Fake.SetValue(QStringLiteral("IRingToneData.%1.FileName").arg(id), wave);
        m_Fake.SetValue(QStringLiteral("IRingToneData.%1.ReplayInterval").arg(id), replayInterval);
        return wave;
    }

    // Every call of one member, with all its arguments, in order.
    QList<QVariantList> CallsOf(const QString& member) const
    {
        QList<QVariantList> calls;
        for (const auto& call : m_Fake.Calls()) {
            if (call.member == member) {
                calls.append(call.arguments);
            }
        }
        return calls;
    }

    // The engine calls of the dialogs and events, as "Member(arguments)".
    QStringList EngineRequests() const
    {
        static const QStringList kRequests = {
            QStringLiteral("CallUser"), QStringLiteral("HangUp"), QStringLiteral("Accept"),
            QStringLiteral("SendConferenceWrapup"), QStringLiteral("SendMissedCallMessage"),
            QStringLiteral("TransferToUser"), QStringLiteral("SendMessage")};
        QStringList requests;
        for (const auto& call : m_Fake.Calls()) {
            const QString member = call.member.section(QLatin1Char('.'), 1);
            if (!kRequests.contains(member)) {
                continue;
            }
            QStringList arguments;
            for (const QVariant& argument : call.arguments) {
                arguments.append(argument.toString());
            }
            requests.append(member + QLatin1Char('(') + arguments.join(QLatin1Char(',')) + QLatin1Char(')'));
        }
        return requests;
    }

    // True when the last call of `first` reached the engine before the last call of `second`.
    bool LastCallBefore(const QString& first, const QString& second) const
    {
        int firstAt = -1;
        int secondAt = -1;
        int at = 0;
        for (const auto& call : m_Fake.Calls()) {
            if (call.member == first) {
                firstAt = at;
            } else if (call.member == second) {
                secondAt = at;
            }
            ++at;
        }
        return firstAt >= 0 && firstAt < secondAt;
    }

    clsModalFormContainer& Stack() { return *MainModule::g_ModalForms; }
    template <class Form>
    Form* Top()
    {
        return qobject_cast<Form*>(Stack().GetTopForm().get());
    }
    // The types of the stacked dialogs, bottom first (kept ones after them).
    QList<int> Types()
    {
        QList<int> types;
        for (const auto& form : Stack().Forms()) {
            types.append(form->FormType());
        }
        return types;
    }

    // Clicks inside a running event loop, as the user does: a dialog that its
    // own button closes goes when that loop gets control back, not in the
    // middle of the handler.
    static void Click(CustomButton* button)
    {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            QTest::mouseClick(button, Qt::LeftButton);
            loop.quit();
        });
        loop.exec();
    }

    // Fires an event and runs the window thread until `done` holds.
    bool Fire(const QString& event, const QVariantList& arguments, const std::function<bool()>& done)
    {
        return m_Fake.Emit(event, arguments) && m_Fake.WaitUntil(done);
    }

    QStringList m_Rings;
    VirtualClock m_Clock;
};
