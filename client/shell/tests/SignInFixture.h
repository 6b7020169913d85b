#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QMetaObject>
#include <QStringList>

#include <functional>

#include "zarno/ui/CustomButton.h"
#include "orvane/controls/RichTextBox.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/NoticeDocument.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/clsCorvex.h"
#include "orvane/shell/frmApproveUpdate.h"
#include "orvane/shell/frmLogin.h"
#include "orvane/shell/frmMDIMain.h"
#include "orvane/shell/frmMessageBox.h"
#include "orvane/testengine/FakeEngine.h"

// Answers the windows that the client shows modal: every plain message box
// is read and confirmed, every upgrade offer is read and answered as asked.
class ModalAnswerer : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show) {
            return false;
        }
        if (auto* box = qobject_cast<frmMessageBox*>(watched); box != nullptr && box->m_IsTrulyModal) {
            boxes.append(box->ctrlTextBox->TextRTF());
            QMetaObject::invokeMethod(box, [box] { emit box->ctrlOKButton->Click(); }, Qt::QueuedConnection);
        } else if (auto* offer = qobject_cast<frmApproveUpdate*>(watched)) {
            offers.append(offer->ctrlTextBox->TextRTF());
            captions.append(offer->ctrlCancelButton->Caption());
            if (onOffer) {
                onOffer(*offer);
            }
            QMetaObject::invokeMethod(offer, [offer, now = updateNow] {
                emit (now ? offer->ctrlUpdateButton : offer->ctrlCancelButton)->Click();
            }, Qt::QueuedConnection);
        }
        return false;
    }

    QStringList boxes;
    QStringList offers;
    QStringList captions;
    bool updateNow = false;
    std::function<void(frmApproveUpdate&)> onOffer;
};

// The client from its start on the fake engine, with the program's services
// replaced by recorders.
class SignInFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Fake.Start());
        auto& services = RegisteredStartUpServices();
        services.EndProgram = [this] { ++m_Ended; };
        services.OpenDocument = [this](const QString& path) {
            m_Opened.append(path);
            return true;
        };
        QCoreApplication::instance()->installEventFilter(&m_Answerer);
    }

    void TearDown() override
    {
        QCoreApplication::instance()->removeEventFilter(&m_Answerer);
        if (frmMDIMain* main = MainModule::MainWindow()) {
            main->m_Terminate = true;
            main->Unload();
            delete main;
        }
        MainModule::g_MainFrm = nullptr;
        delete MainModule::g_LoginFrm.data();
        // The recorders may belong to the test case.
        RegisteredStartUpServices() = StartUpServices{};
        MainModule::ReleaseEngine();
        MainModule::g_ModalForms.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(m_Fake.WaitUntil([&] { return m_Fake.References() == 0; })) << m_Fake.References() << " held";
        EXPECT_EQ(m_Fake.OverReleases(), 0);
    }

    // Runs the window thread's events until `condition` holds; false when it
    // still does not after a generous bound.
    static bool Until(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(testbed::Patience);
        while (!condition() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        return condition();
    }

    // Every event fired before has been handled: the engine's events arrive in
    // order, so once the box of one fired now shows, the earlier ones have
    // shown theirs. Waiting for any new box instead would stop at the box of
    // an earlier event still on its way.
    void Sync()
    {
        const QString marker = NoticeDocument::Information(QStringLiteral("Message is successfully sent."));
        const int before = static_cast<int>(m_Answerer.boxes.count(marker));
        ASSERT_TRUE(m_Fake.Emit("OnSendMessage", {true, 0, QString()}));
        ASSERT_TRUE(Until([&] { return m_Answerer.boxes.count(marker) > before; }));
        ASSERT_EQ(m_Answerer.boxes.last(), marker) << m_Answerer.boxes.join(QLatin1Char('\n')).toStdString();
        m_Answerer.boxes.removeLast();
    }

    frmLogin& Login()
    {
        EXPECT_FALSE(MainModule::g_LoginFrm.isNull());
        return *MainModule::g_LoginFrm;
    }

    void Start()
    {
        MainModule::Main();
        ASSERT_FALSE(MainModule::g_LoginFrm.isNull());
        // The start-up's queued work runs before the test fires engine
        // events, as it does in the program, which enters its event loop
        // right after. Engine events fired while that work was still queued
        // were seen handled out of their order (1 run in about 50).
        QCoreApplication::processEvents();
    }

    // Fills the entry and presses "Log In".
    void LogIn(const QString& password)
    {
        Login().ctrlSiteName->setText(QStringLiteral("example.org"));
        Login().ctrlUserName->setText(QStringLiteral("ada"));
        Login().ctrlPassword->setText(password);
        Login().LogInClick();
    }

    // A user of the communication centre.
    void MakeMember(bool member = true)
    {
        m_Fake.SetValue(QStringLiteral("IStatus.LoggedIn"), true);
        m_Fake.SetValue(QStringLiteral("IStatus.SiteName"), QStringLiteral("example.org"));
        m_Fake.SetValue(QStringLiteral("ICommunicationCenter.Member"), member);
    }

    void EmitLogIn(bool succeeded, const QString& description = {})
    {
        ASSERT_TRUE(m_Fake.Emit("OnLogIn", {succeeded, succeeded ? 0 : 5, description}));
    }

    // Signs in and waits for the main window.
    void SignIn()
    {
        MakeMember();
        Start();
        LogIn(QStringLiteral("secret1"));
        EmitLogIn(true);
        ASSERT_TRUE(Until([] { return MainModule::MainWindow() != nullptr && MainModule::g_LoginFrm.isNull(); }));
    }

    int CallsOf(const QString& member) const { return static_cast<int>(m_Fake.ArgumentsOf(member).size()); }

    testengine::FakeEngine m_Fake;
    ModalAnswerer m_Answerer;
    int m_Ended = 0;
    QStringList m_Opened;
};
