/*
 * Drives a real main window against a fake engine, with small recording widgets in place of the
 * page forms. Before each test the fake is started and filled with a signed-in user, and the
 * engine's root object is created. A test then changes engine values if it needs others, calls
 * RegisterForms if it wants the recording widgets, and calls Build, in that order. The counters
 * and lists in the widgets, together with the fake's record of calls, are what the tests compare.
 * Afterwards the window is unloaded, global state is cleared and the engine must have no reference
 * still held.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>

#include <memory>

#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/PageForms.h"
#include "orvane/shell/frmMDIMain.h"
#include "orvane/testengine/FakeEngine.h"

// Stand-ins for the forms that the program provides: each is its own window
// and counts what the main window asks of it.
class TestLowerPane : public QWidget, public LowerPane {
public:
    using QWidget::QWidget;
    QWidget* Form() override { return this; }
    void SetMaxHeight(int pixels) override { maxHeight = pixels; }
    void Clear() override { ++clears; }
    int maxHeight = 0;
    int clears = 0;
};

class TestInboxPage : public QWidget, public InboxPage {
public:
    using QWidget::QWidget;
    QWidget* Form() override { return this; }
    // Records the page that is current at the moment of the fill, so a list such as {sotInbox,
    // sotMissedCalls} also proves that g_CurrentPage changes before the list is filled.
    void FillForInbox(const engine::EngineRef<corvexapi::ICorvex>&) override { fills.append(MainModule::g_CurrentPage); }
    QList<int> fills;
};

class TestAddressBookPage : public QWidget, public AddressBookPage {
public:
    using QWidget::QWidget;
    QWidget* Form() override { return this; }
    // A fixed marker, so that one list shows both kinds of fill in the order they came.
    void FillForPublicAddressBook(const engine::EngineRef<corvexapi::ICorvex>&) override { fills.append(QStringLiteral("book")); }
    void FillForDepartment(const engine::EngineRef<corvexapi::IDepartment>& department) override
    {
        // The caption is read through the reference that was passed, which shows that the right
        // department arrived.
        fills.append(department.Property<QString>("Caption"));
    }
    QStringList fills;
};

class TestDevicePane : public QWidget, public ConferencingDevicePane {
public:
    // Keeps the device number handed to the maker, so a test can compare it with the configured
    // one.
    TestDevicePane(int device, QWidget* parent) : QWidget(parent), device(device) {}
    QWidget* Form() override { return this; }
    void RefreshContent() override { ++refreshes; }
    void VideoStatusChanged(bool) override {}
    void ActivateRemoteVideo(bool) override {}
    int device;
    int refreshes = 0;
};

// A signed-in user (Ada Lovelace at example.org, in the communication centre
// with two departments, conferencing device 1) on the fake engine, and the
// main window built for that sign-in with the stand-in forms registered.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs, so it has to cope
        // with a window that was never built.
        ASSERT_TRUE(m_Fake.Start());
        SignIn();
        m_Root = m_Engine.CreateCorvex();
        ASSERT_TRUE(m_Root);
        // The split table and the current page are globals that outlive a test, so heights or a
        // page left by one test would change the next.
        MainModule::ResetPageSplitTable();
        // No tree node carries -1, so the first page chosen counts as a change.
        MainModule::g_CurrentPage = -1;
    }

    void TearDown() override
    {
        if (m_Main) {
            // Unload refuses while m_Terminate is false, so the flag has to come first.
            m_Main->m_Terminate = true;
            m_Main->Unload();
        }
        m_Main.reset();
        // The registered makers hold references into this fixture and must not outlive it.
        RegisteredPageForms() = PageFormMakers{};
        MainModule::g_MainFrm = nullptr;
        MainModule::g_ModalForms.reset();
        m_Root.Reset();
        // Objects given to deleteLater go when their deferred delete event is delivered. No event
        // loop runs here, so it is sent by hand, before the references are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(m_Fake.WaitUntil([&] { return m_Fake.References() == 0; })) << m_Fake.References() << " held";
        EXPECT_EQ(m_Fake.OverReleases(), 0);
    }

    void SignIn()
    {
        // Keys are an interface and a member, with a 1-based position between or after them for
        // departments. The IDs 12 and 7 are not ascending, so a tree sorted by ID would differ
        // from one in engine order.
        const QList<std::pair<const char*, QVariant>> values = {
            {"IStatus.LoggedIn", true},
            {"IStatus.SiteName", QStringLiteral("example.org")},
            {"IStatus.Gatekeeper", QStringLiteral("gk1")},
            {"IUserData.FirstName", QStringLiteral("Ada")},
            {"IUserData.LastName", QStringLiteral("Lovelace")},
            {"IUserData.Address", QStringLiteral("1 Main St")},
            {"IUserData.City", QStringLiteral("Springfield")},
            {"IUserData.State", QStringLiteral("IL")},
            {"IUserData.Zip", QStringLiteral("62701")},
            {"IUserData.Country", QStringLiteral("US")},
            {"IUserData.BusinessPhone", QStringLiteral("555-0100")},
            {"IUserData.EMail1", QStringLiteral("ada@example.org")},
            {"ICommunicationCenter.Member", true},
            {"ICommunicationCenter.Available", true},
            {"ICommunicationCenter.DepartmentCount", 2},
            {"ICommunicationCenter.Department.1", QStringLiteral("Sales")},
            {"ICommunicationCenter.Department.2", QStringLiteral("Support")},
            {"IDepartments.Count", 2},
            {"IDepartment.1.DepartmentID", 12},
            {"IDepartment.1.Caption", QStringLiteral("Sales")},
            {"IDepartment.2.DepartmentID", 7},
            {"IDepartment.2.Caption", QStringLiteral("Support")},
            {"IOptions.ConferencingDevice", 1},
        };
        for (const auto& [member, value] : values) {
            m_Fake.SetValue(QLatin1String(member), value);
        }
    }

    // A maker of the stand-in Form that keeps it in `slot` too.
    template <class Protocol, class Form>
    static std::function<std::unique_ptr<Protocol>(QWidget*)> Maker(Form*& slot)
    {
        // The slot is captured by reference and written when the maker is called, not when it is
        // registered, so it stays null until then.
        return [&slot](QWidget* parent) {
            auto form = std::make_unique<Form>(parent);
            // Taken before the move below, which leaves `form` empty. The caller of the maker owns
            // the widget; the slot merely points at it.
            slot = form.get();
            return std::unique_ptr<Protocol>(std::move(form));
        };
    }

    // Registers the stand-ins for every form the program provides.
    void RegisterForms()
    {
        PageFormMakers& makers = RegisteredPageForms();
        makers.ViewMessage = Maker<LowerPane>(m_ViewMessage);
        makers.ConferenceDetails = Maker<LowerPane>(m_ConferenceDetails);
        makers.Inbox = Maker<InboxPage>(m_Inbox);
        makers.AddressBook = Maker<AddressBookPage>(m_AddressBook);
        // Written out by hand because this maker also receives the device number, which Maker does
        // not pass on.
        makers.DevicePane = [this](int device, QWidget* parent) {
            auto form = std::make_unique<TestDevicePane>(device, parent);
            m_DevicePane = form.get();
            return std::unique_ptr<ConferencingDevicePane>(std::move(form));
        };
    }

    // The window as the sign-in builds it: command states, forms, tree, shown.
    void Build()
    {
        // Engine values that should shape the command states, the forms or the first tree have to
        // be set before this point.
        MainModule::InitCommandFlags(m_Root);
        m_Main = std::make_unique<frmMDIMain>(m_Root);
        MainModule::g_MainFrm = m_Main.get();
        m_Main->CreateAllForms();
        m_Main->RefreshBrowser();
        m_Main->show();
        // Lets the pending show and resize events take effect before a test measures anything.
        QCoreApplication::processEvents();
    }

    // Every node of the tree in order: key | text | tag, children indented.
    QStringList Nodes() const
    {
        QStringList nodes;
        for (QTreeWidgetItemIterator it(m_Main->ctrlMainTree); *it != nullptr; ++it) {
            QString indent;
            // Two blanks for each ancestor, so comparing the lists checks the nesting as well as
            // the order.
            for (QTreeWidgetItem* up = (*it)->parent(); up != nullptr; up = up->parent()) {
                indent += QStringLiteral("  ");
            }
            nodes.append(indent + (*it)->data(0, frmMDIMain::kKeyRole).toString() + QStringLiteral(" | ") +
                         (*it)->text(0) + QStringLiteral(" | ") + (*it)->data(0, frmMDIMain::kTagRole).toString());
        }
        return nodes;
    }

    QTreeWidgetItem* Node(const QString& key) const
    {
        // Returns the first node with the key, or null when there is none.
        for (QTreeWidgetItemIterator it(m_Main->ctrlMainTree); *it != nullptr; ++it) {
            if ((*it)->data(0, frmMDIMain::kKeyRole).toString() == key) {
                return *it;
            }
        }
        return nullptr;
    }

    // Counts from the start of the fake, so tests take a number before and after and compare the
    // two.
    int CallsOf(const QString& member) const { return static_cast<int>(m_Fake.ArgumentsOf(member).size()); }

    // Declared first and therefore destroyed last, after the window, the root reference and the
    // connection that use it.
    testengine::FakeEngine m_Fake;
    engine::EngineConnection m_Engine;
    engine::EngineRef<corvexapi::ICorvex> m_Root;
    std::unique_ptr<frmMDIMain> m_Main;
    // Plain pointers to widgets the window owns; they are stale once it has been unloaded and
    // destroyed.
    TestLowerPane* m_ViewMessage = nullptr;
    TestLowerPane* m_ConferenceDetails = nullptr;
    TestInboxPage* m_Inbox = nullptr;
    TestAddressBookPage* m_AddressBook = nullptr;
    TestDevicePane* m_DevicePane = nullptr;
};
