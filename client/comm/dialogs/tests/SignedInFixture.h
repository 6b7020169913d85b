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
        ASSERT_TRUE(fake_.Start());
        Values values = {
            {"IStatus.LoggedIn", true},
            {"IUserData.UserID", QStringLiteral("ada")},
            {"IUserData.FirstName", QStringLiteral("Ada")},
            {"IUserData.LastName", QStringLiteral("Lovelace")},
        };
        values.insert(values.end(), more.begin(), more.end());
        for (const auto& [member, value] : values) {
            fake_.SetValue(QLatin1String(member), value);
        }
        corvex_ = new clsCorvex(engine_);
        MainModule::g_Corvex = corvex_;
        ASSERT_TRUE(corvex_->m_Corvex);
        // This call is answered after the bus has taken the subscriptions to
        // the events that the client made before it on the same connection.
        MainModule::g_ModalForms = std::make_unique<clsModalFormContainer>(
            corvex_->m_Corvex.Object<corvexapi::IHomeConnection>(&corvexapi::ICorvex::HomeConnection));
    }

    // Drops the dialog stack and the root object.
    void SignOff()
    {
        MainModule::g_ModalForms.reset();
        MainModule::g_Corvex = nullptr;
        corvex_->Detach();
        delete corvex_;
    }

    // Once the deferred deletions have run, the client holds no engine object
    // and released none twice.
    void ExpectEverythingReleased()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(fake_.WaitUntil([&] { return fake_.References() == 0; })) << fake_.References() << " held";
        EXPECT_EQ(fake_.OverReleases(), 0);
    }

    // The main window as a sign-in builds it, from the command flags set by
    // then; none until a test opens it.
    void OpenMainWindow()
    {
        main_ = std::make_unique<frmMDIMain>(corvex_->m_Corvex);
        MainModule::g_MainFrm = main_.get();
        main_->CreateAllForms();
        main_->RefreshBrowser();
        main_->show();
    }

    void CloseMainWindow()
    {
        if (main_) {
            main_->m_Terminate = true;
            main_->Unload();
            main_.reset();
        }
        MainModule::g_MainFrm = nullptr;
        MainModule::g_CurrentPage = -1;
    }

    testengine::FakeEngine fake_;
    engine::EngineConnection engine_;
    clsCorvex* corvex_ = nullptr;
    std::unique_ptr<frmMDIMain> main_;
};
