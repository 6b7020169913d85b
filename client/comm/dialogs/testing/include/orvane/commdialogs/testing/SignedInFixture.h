#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/clsCorvex.h"
#include "orvane/shell/clsModalFormContainer.h"
#include "orvane/shell/frmMDIMain.h"
#include "orvane/testengine/FakeEngine.h"

// A signed-in user (Ada Lovelace, id "ada") on the fake engine: the engine's
// root object with its events as after sign-in (MainModule::g_Corvex) and the
// dialog stack on its home connection. The call dialogs' and the pages'
// fixtures build on it.
class SignedInFixture : public ::testing::Test {
protected:
    using Values = std::vector<std::pair<const char*, QVariant>>;

    // Starts the fake engine with the user's values and `more`, and connects;
    // call it under ASSERT_NO_FATAL_FAILURE.
    void SignIn(const Values& more = {})
    {
        ASSERT_TRUE(m_Fake.Start());
        Values values = {
            {"IStatus.LoggedIn", true},
            {"IUserData.UserID", QStringLiteral("ada")},
            {"IUserData.FirstName", QStringLiteral("Ada")},
            {"IUserData.LastName", QStringLiteral("Lovelace")},
        };
        values.insert(values.end(), more.begin(), more.end());
        for (const auto& [member, value] : values) {
            m_Fake.SetValue(QLatin1String(member), value);
        }
        m_ClsCorvex = new clsCorvex(m_Engine);
        MainModule::g_Corvex = m_ClsCorvex;
        ASSERT_TRUE(m_ClsCorvex->m_Corvex);
        // This call is answered after the bus has taken the subscriptions to
        // the events that the client made before it on the same connection.
        MainModule::g_ModalForms = std::make_unique<clsModalFormContainer>(
            m_ClsCorvex->m_Corvex.Object<corvexapi::IHomeConnection>(&corvexapi::ICorvex::HomeConnection));
    }

    // Drops the dialog stack and the root object.
    void SignOff()
    {
        MainModule::g_ModalForms.reset();
        MainModule::g_Corvex = nullptr;
        m_ClsCorvex->Detach();
        delete m_ClsCorvex;
    }

    // Once the deferred deletions have run, the client holds no engine object
    // and released none twice.
    void ExpectEverythingReleased()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(m_Fake.WaitUntil([&] { return m_Fake.References() == 0; })) << m_Fake.References() << " held";
        EXPECT_EQ(m_Fake.OverReleases(), 0);
    }

    // The main window as a sign-in builds it, from the command flags set by
    // then; none until a test opens it.
    void OpenMainWindow()
    {
        m_Main = std::make_unique<frmMDIMain>(m_ClsCorvex->m_Corvex);
        MainModule::g_MainFrm = m_Main.get();
        m_Main->CreateAllForms();
        m_Main->RefreshBrowser();
        m_Main->show();
    }

    void CloseMainWindow()
    {
        if (m_Main) {
            m_Main->m_Terminate = true;
            m_Main->Unload();
            m_Main.reset();
        }
        MainModule::g_MainFrm = nullptr;
        MainModule::g_CurrentPage = -1;
    }

    testengine::FakeEngine m_Fake;
    engine::EngineConnection m_Engine;
    clsCorvex* m_ClsCorvex = nullptr;
    std::unique_ptr<frmMDIMain> m_Main;
};
