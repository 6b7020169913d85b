// The engine's call events as the client shell turns them into dialogs, and
// the main window's openers and command states.
#include <QApplication>

#include "CallDialogsFixture.h"
#include "orvane/commdialogs/TextBox.h"
#include "orvane/commdialogs/frmAcceptCall.h"
#include "orvane/commdialogs/frmCallUser.h"
#include "orvane/commdialogs/frmMissedCallMessage.h"
#include "orvane/commdialogs/frmRoster.h"
#include "orvane/commdialogs/frmSendMessage.h"
#include "orvane/commdialogs/frmWaitForAnswer.h"
#include "orvane/commdialogs/frmWrapupConferencePBX.h"
#include "orvane/controls/RichTextBox.h"
#include "orvane/shell/NoticeDocument.h"
#include "orvane/shell/frmMDIMain.h"
#include "orvane/shell/frmMessageBox.h"

namespace {

// Sends the engine's events to the client shell and checks which dialogs open, close or are kept
// waiting, and how the main window's buttons follow a conference. A test sets the conference data
// in the fake engine before it fires the event, because a status event carries just the line
// number. The client handles events later than they are fired: Fire waits for a visible effect,
// and FireAndSettle serves events that may have none. Tests of the main window build it with
// BuildMainWindow, and TearDown closes it.
constexpr int kCaller = 4;

// Cancels each transfer roster once it is shown, noting its caption.
class RosterCanceller : public QObject {
public:
    // The filter sits on the application because the shell creates the roster itself and the test
    // has no pointer to it beforehand.
    RosterCanceller() { qApp->installEventFilter(this); }
    ~RosterCanceller() override { qApp->removeEventFilter(this); }

    // Counted, not just flagged, so that a roster opened twice by one press would be noticed.
    int shown = 0;
    QString caption;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the events of every object in the program; the cast gives null for those
        // that are not a roster.
        auto* roster = qobject_cast<frmRoster*>(watched);
        if (roster != nullptr && event->type() == QEvent::Show) {
            // An application filter runs before the roster handles its own Show event, so the
            // click is queued and not made here. The cancel button is the context of the queued
            // call, which is dropped if the button is destroyed first.
            ++shown;
            caption = roster->windowTitle();
            // The roster's own loop runs the click.
            QMetaObject::invokeMethod(
                roster->ctrlCancelButton, [roster] { QTest::mouseClick(roster->ctrlCancelButton, Qt::LeftButton); },
                Qt::QueuedConnection);
        }
        // False lets the event go on to its receiver; true would swallow the Show event and others
        // with it.
        return false;
    }
};

// Adds to the shared fixture what event tests need: a way to wait for events without effect, quick
// openers for the wait and message dialogs, and a main window with chosen line buttons.
class CallEventsTest : public CallDialogsFixture {
protected:
    // The window goes first, while the engine and the stack of the base fixture are still there
    // for it.
    void TearDown() override
    {
        CloseMainWindow();
        CallDialogsFixture::TearDown();
    }

    // Fires an event that may change nothing, then one whose effect shows that
    // the first was handled: events reach the client in their order.
    void FireAndSettle(const QString& event, const QVariantList& arguments)
    {
        // An ASSERT in a helper leaves just the helper, so the calling test goes on to its own
        // checks after a failure here.
        ASSERT_TRUE(m_Fake.Emit(event, arguments));
        ASSERT_TRUE(m_Fake.Emit(QStringLiteral("OnAPIMessage"), {QStringLiteral("settled")}));
        // The notice is stacked at once or kept: either way the stack has it.
        ASSERT_TRUE(m_Fake.WaitUntil([&] {
            // The box is recognised by its whole text, since an event under test can put up a
            // message box of its own.
            for (const auto& form : Stack().Forms()) {
                auto* box = qobject_cast<frmMessageBox*>(form.get());
                if (box != nullptr && box->ctrlTextBox->TextRTF() == NoticeDocument::Information(QStringLiteral("settled"))) {
                    return true;
                }
            }
            return false;
        }));
        // The marker's box is removed again, or it would count in the Types() and Count() checks
        // that follow.
        for (const auto& form : Stack().Forms()) {
            auto* box = qobject_cast<frmMessageBox*>(form.get());
            if (box != nullptr && box->ctrlTextBox->TextRTF() == NoticeDocument::Information(QStringLiteral("settled"))) {
                Stack().CloseForm(box);
            }
        }
    }

    // Puts up the wait dialog without placing a call, so no line has a conference until a test
    // sets one.
    void OpenWaitDialog()
    {
        Stack().CreateModalForm(9);
        Stack().ActivateForm(9);
    }

    // The recipient is set before activation, as an opener would do. The pointer returned is good
    // while the stack holds the dialog.
    frmSendMessage* OpenMessage()
    {
        const auto form = Stack().CreateModalForm(7);
        auto* message = qobject_cast<frmSendMessage*>(form.get());
        message->SetRecipient(QStringLiteral("bob"), QStringLiteral("Bob Smith"));
        Stack().ActivateForm(7);
        return message;
    }

    // The main window as a sign-in builds it, for a member of the
    // communication center with the line buttons shown or hidden.
    void BuildMainWindow(bool lineButtons)
    {
        // The order counts: the engine's value is set before the command flags are initialised
        // from the engine, and the line buttons are overridden after that but before the window is
        // built.
        m_Fake.SetValue(QStringLiteral("ICommunicationCenter.Member"), true);
        MainModule::InitCommandFlags(m_ClsCorvex->m_Corvex);
        MainModule::CommandState[MainModule::cmdLine1].Visible = lineButtons;
        MainModule::CommandState[MainModule::cmdLine2].Visible = lineButtons;
        OpenMainWindow();
    }
};

TEST_F(CallEventsTest, AFailedCallClosesTheWaitDialogAndOffersAMissedCallMessageByCode)
{
    // The codes do not map in step: 103 and 104 give the types 4 and 5, but 105 gives 7 and 106
    // gives 6. Code 107 has no message type and ends in an error box.
    const struct {
        int code;
        int messageType;  // 0: an error box
    } cases[] = {{103, 4}, {104, 5}, {105, 7}, {106, 6}, {107, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        OpenWaitDialog();
        const QString text = QStringLiteral("Reason %1").arg(c.code);
        // The count is 1 before the event as well, with the wait dialog open, so the condition
        // also asks for another type on top.
        ASSERT_TRUE(Fire(QStringLiteral("OnCallUserResponse"),
                         {false, QStringLiteral("bob"), QStringLiteral("Bob Smith"), c.code, text},
                         [&] { return Stack().Count() == 1 && Stack().GetTopForm()->FormType() != 9; }));
        if (c.messageType != 0) {
            auto* missed = Top<frmMissedCallMessage>();
            ASSERT_NE(missed, nullptr);
            EXPECT_EQ(missed->MessageType(), c.messageType);
            EXPECT_EQ(missed->UserID(), QStringLiteral("bob"));
            EXPECT_EQ(missed->UserName(), QStringLiteral("Bob Smith"));
            EXPECT_EQ(missed->ctrlUser->Text(), QStringLiteral("Bob Smith"));
            // The missed call dialog shows the engine's reason by itself, while the error box
            // below puts its own sentence in front of it.
            EXPECT_EQ(missed->ctrlUserMessage->Text(), text);
        } else {
            auto* box = Top<frmMessageBox>();
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->CanBeInterrupted());
            EXPECT_EQ(box->ctrlTextBox->TextRTF(), NoticeDocument::Error(QStringLiteral("Call user failed. ") + text));
        }
        Stack().CloseTopForm();
    }
    // Success leaves the wait dialog to the conference's events.
    OpenWaitDialog();
    // A success changes nothing on the stack, so there is no effect to wait for and the marker
    // event has to show that it was handled.
    FireAndSettle(QStringLiteral("OnCallUserResponse"),
                  {true, QStringLiteral("bob"), QStringLiteral("Bob Smith"), 0, QString()});
    EXPECT_EQ(Types(), QList<int>{9});
}

TEST_F(CallEventsTest, AFailedCallLeavesADialogOverTheWaitDialogInPlace)
{
    OpenWaitDialog();
    Conference(2, 1, 1, 1);
    ASSERT_TRUE(Fire(QStringLiteral("OnAcceptCall"), {2, QStringLiteral("eve"), QStringLiteral("Eve"), QString()},
                     [&] { return Stack().Count() == 2; }));
    // The stack goes from 9, 1 to 1, 4: the wait dialog is taken out from under the incoming call,
    // and the missed call dialog is put on top.
    ASSERT_TRUE(Fire(QStringLiteral("OnCallUserResponse"),
                     {false, QStringLiteral("bob"), QStringLiteral("Bob"), 103, QStringLiteral("User is busy.")},
                     [&] { return Types() == QList<int>({1, 4}); }));
    EXPECT_EQ(qobject_cast<frmAcceptCall*>(Stack().Forms().first().get())->CallLine(), 2);
}

TEST_F(CallEventsTest, AnIncomingCallShowsItsLineAndKindOfCall)
{
    // The second line of the text depends on the site type: 1 and 2 have a wording, and any other,
    // here 5, leaves it empty but keeps the line break. The texts are compared exactly, down to
    // the two spaces before the number.
    const struct {
        int siteType;
        const char* info;
    } cases[] = {{1, "Line  1\r\nIncomming Call Center call"}, {2, "Line  1\r\nIncomming Internal call"}, {5, "Line  1\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.siteType);
        Conference(1, 1, 1, c.siteType);
        m_Fake.SetValue(QStringLiteral("IConferenceData.1.Line"), 1);
        // The stack is empty at the start of each round, so a count of 1 can come from this event
        // alone.
        ASSERT_TRUE(Fire(QStringLiteral("OnAcceptCall"),
                         {1, QStringLiteral("bob"), QStringLiteral("Bob Smith"), QStringLiteral("Quote 12")},
                         [&] { return Stack().Count() == 1; }));
        auto* accept = Top<frmAcceptCall>();
        ASSERT_NE(accept, nullptr);
        EXPECT_EQ(accept->ctrlCallInfo->Text(), QLatin1String(c.info));
        EXPECT_EQ(accept->ctrlUser->Text(), QStringLiteral("Bob Smith"));
        EXPECT_EQ(accept->ctrlDescription->Text(), QStringLiteral("Quote 12"));
        EXPECT_EQ(accept->m_UserID, QStringLiteral("bob"));
        EXPECT_EQ(accept->m_Line, 1);
        // Without this the next round's condition would be true before its event had arrived.
        Stack().CloseTopForm();
    }
}

TEST_F(CallEventsTest, AnIncomingCallForAnUnknownLineOrWithoutAConferenceIsIgnored)
{
    Conference(1, 1);
    for (const int line : {0, 3, -1}) {
        FireAndSettle(QStringLiteral("OnAcceptCall"), {line, QStringLiteral("bob"), QStringLiteral("Bob"), QString()});
    }
    FireAndSettle(QStringLiteral("OnAcceptCall"), {2, QStringLiteral("bob"), QStringLiteral("Bob"), QString()});
    EXPECT_EQ(Stack().Count(), 0);
    // A dialog held back for later would be as wrong as one shown, so the kept ones are counted
    // too.
    EXPECT_EQ(Stack().KeptCount(), 0);
    const auto asked = m_Fake.ArgumentsOf(QStringLiteral("IConferenceManager.GetConferenceData"));
    EXPECT_TRUE(asked.contains(2));
    for (const int line : {0, 3, -1}) {
        EXPECT_FALSE(asked.contains(line)) << "only a line the engine has is asked for";
    }
}

TEST_F(CallEventsTest, TwoIncomingCallsAreBothAnswerableAndAStatusChangeClosesOnlyItsLine)
{
    // Both lines must have a conference in status 1, or the events below would open nothing.
    Conference(1, 1);
    Conference(2, 1);
    ASSERT_TRUE(Fire(QStringLiteral("OnAcceptCall"), {1, QStringLiteral("bob"), QStringLiteral("Bob"), QString()},
                     [&] { return Stack().Count() == 1; }));
    ASSERT_TRUE(Fire(QStringLiteral("OnAcceptCall"), {2, QStringLiteral("eve"), QStringLiteral("Eve"), QString()},
                     [&] { return Stack().Count() == 2; }));
    // The call that came first lies at the bottom, and it must stay visible and usable under the
    // second one.
    auto* first = qobject_cast<frmAcceptCall*>(Stack().Forms().first().get());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // The call under the other one answers its own line and closes itself.
    Click(first->ctrlAccept);
    EXPECT_EQ(CallsOf(QStringLiteral("IConferenceManager.Accept")), (QList<QVariantList>{{1, true}}));
    ASSERT_EQ(Stack().Count(), 1);
    EXPECT_EQ(Top<frmAcceptCall>()->m_Line, 2);

    ASSERT_TRUE(Fire(QStringLiteral("OnAcceptCall"), {1, QStringLiteral("bob"), QStringLiteral("Bob"), QString()},
                     [&] { return Stack().Count() == 2; }));
    // The new status is in place before the event, which names the line and nothing more.
    Conference(1, 2);
    ASSERT_TRUE(Fire(QStringLiteral("OnConferenceStatusChanged"), {1}, [&] { return Stack().Count() == 1; }));
    EXPECT_EQ(Top<frmAcceptCall>()->m_Line, 2);
}

TEST_F(CallEventsTest, AStatusChangeKeepsAHalfWrittenMessageAndClosesTheWaitDialogOfItsCall)
{
    OpenWaitDialog();
    auto* message = OpenMessage();
    message->ctrlBody->SetText(QStringLiteral("Half a thought"));
    // With kCaller the conference is the call this user was waiting for, so the wait dialog closes
    // although the message lies over it.
    Conference(1, 2, kCaller);
    ASSERT_TRUE(Fire(QStringLiteral("OnConferenceStatusChanged"), {1}, [&] { return Stack().Count() == 1; }));
    // The same pointer as before: the message was left alone, not closed and opened again with its
    // text.
    EXPECT_EQ(Top<frmSendMessage>(), message);
    EXPECT_EQ(message->ctrlBody->Text(), QStringLiteral("Half a thought"));
    EXPECT_TRUE(message->isVisible());
    // Another line's conference, or a line the engine does not have, leaves
    // the wait dialog of this call alone.
    Stack().CloseTopForm();
    OpenWaitDialog();
    // The status is the same as above but the third argument is 1, not kCaller, so this conference
    // is not the awaited one.
    Conference(2, 2, 1);
    FireAndSettle(QStringLiteral("OnConferenceStatusChanged"), {2});
    FireAndSettle(QStringLiteral("OnConferenceStatusChanged"), {3});
    EXPECT_EQ(Types(), QList<int>{9});
}

TEST_F(CallEventsTest, AWrapupRequestWaitsForAMessageBeingWrittenAndSkipsContactCenterCalls)
{
    // Status 7 is an ended conference, and the site type 2 is the kind that gets this wrap-up;
    // type 1, used below, does not.
    Conference(2, 7, 1, 2);
    auto* message = OpenMessage();
    FireAndSettle(QStringLiteral("OnConferenceWrapupRequest"), {2});
    // The wrap-up is already on the stack's list, behind the message, though KeptCount() shows
    // that it is still held back.
    EXPECT_EQ(Types(), (QList<int>{7, 10}));
    EXPECT_EQ(Stack().KeptCount(), 1);
    // Closing the message is enough to bring up the wrap-up; no second event is fired.
    Click(message->ctrlCancel);
    auto* wrapup = Top<frmWrapupConferencePBX>();
    ASSERT_NE(wrapup, nullptr);
    EXPECT_EQ(wrapup->ActiveLine(), 2);
    EXPECT_EQ(wrapup->ctrlText->Text(), QStringLiteral("Conference on Line  2 ended. Please wrapup the conference."));
    Stack().CloseTopForm();

    Conference(1, 7, 1, 1);
    FireAndSettle(QStringLiteral("OnConferenceWrapupRequest"), {1});
    FireAndSettle(QStringLiteral("OnConferenceWrapupRequest"), {3});
    EXPECT_EQ(Stack().Count(), 0);
    EXPECT_EQ(Stack().KeptCount(), 0);
}

TEST_F(CallEventsTest, ConferenceStatusesSetTheCommandStates)
{
    using namespace MainModule;
    BuildMainWindow(false);
    Conference(2, 2, 1, 2, 3);
    // The wait is for the button and not the command state, so the window has been brought up to
    // date by the time the checks run.
    ASSERT_TRUE(Fire(QStringLiteral("OnConferenceStatusChanged"), {2},
                     [&] { return m_Main->Button(QStringLiteral("HangUp"))->isEnabled(); }));
    EXPECT_EQ(g_CurrentPage, sotActiveConferences);
    EXPECT_FALSE(CommandState[cmdLine2].Enabled) << "a hidden line button is left alone";
    EXPECT_FALSE(CommandState[cmdOptions].Enabled);
    EXPECT_FALSE(m_Main->mnuOptions->isEnabled());
    EXPECT_FALSE(CommandState[cmdCall].Enabled);
    EXPECT_TRUE(CommandState[cmdTransfer].Enabled);
    EXPECT_TRUE(CommandState[cmdHoldOn].Enabled);

    Conference(2, 4, 1, 2, 3);
    ASSERT_TRUE(Fire(QStringLiteral("OnConferenceStatusChanged"), {2},
                     [&] { return CommandState[cmdReturn].Enabled; }));
    EXPECT_FALSE(CommandState[cmdHangUp].Enabled);
    EXPECT_FALSE(CommandState[cmdTransfer].Enabled);

    Conference(2, 7, 1, 2, 3);
    ASSERT_TRUE(Fire(QStringLiteral("OnConferenceStatusChanged"), {2},
                     [&] { return m_Main->mnuOptions->isEnabled(); }));
    for (const int entry : {cmdHangUp, cmdTransfer, cmdHoldOn, cmdReturn, cmdLine1, cmdLine2}) {
        EXPECT_FALSE(CommandState[entry].Enabled) << entry;
    }
    EXPECT_TRUE(CommandState[cmdCall].Enabled);

    // A shown line button is pressed; a caller's conference offers no transfer.
    m_Main->m_Terminate = true;
    // Whether the line buttons are shown is settled while the window is built, so the window is
    // taken down and made anew for the second half.
    m_Main->Unload();
    m_Main.reset();
    BuildMainWindow(true);
    Conference(1, 2, kCaller, 2, 3);
    ASSERT_TRUE(Fire(QStringLiteral("OnConferenceStatusChanged"), {1},
                     [&] { return m_Main->Button(QStringLiteral("Line1"))->isChecked(); }));
    EXPECT_TRUE(m_Main->Button(QStringLiteral("Line1"))->isEnabled());
    EXPECT_FALSE(CommandState[cmdTransfer].Enabled);
}

TEST_F(CallEventsTest, AnAcceptedCallWhoseConferenceNeverStartsCanBeHungUpOnceTheJoinTimeHasPassed)
{
    using namespace MainModule;
    // The second value is the status the engine reports when the join time runs out. Hang Up is
    // offered if it is still 1; a conference that has started, 2, or closed, 7, needs no such way
    // out.
    const struct {
        const char* name;
        int statusAtLimit;
        bool offered;
    } cases[] = {{"never starts", 1, true}, {"started in time", 2, false}, {"closed in time", 7, false}};
    // One window serves all the rows, so each row must leave Hang Up disabled for the next one.
    BuildMainWindow(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Conference(1, 1);
        ASSERT_TRUE(Fire(QStringLiteral("OnAcceptCall"), {1, QStringLiteral("bob"), QStringLiteral("Bob"), QString()},
                         [&] { return Top<frmAcceptCall>() != nullptr; }));
        Click(Top<frmAcceptCall>()->ctrlAccept);
        ASSERT_FALSE(m_Main->Button(QStringLiteral("HangUp"))->isEnabled());
        EXPECT_TRUE(m_ClsCorvex->InConference()) << "Log Out and Exit wait for the conference";
        // One millisecond before the limit and then exactly on it, counted from the click on
        // Accept.
        m_Clock.Advance(frmAcceptCall::kJoinLimitMs - 1);
        EXPECT_FALSE(m_Main->Button(QStringLiteral("HangUp"))->isEnabled());
        // The status changes without an event, so the check at the limit has to ask the engine
        // itself and cannot rely on what it was last told.
        Conference(1, c.statusAtLimit);
        m_Clock.Advance(1);
        EXPECT_EQ(m_Main->Button(QStringLiteral("HangUp"))->isEnabled(), c.offered);
        if (!c.offered) {
            continue;
        }
        // No line is active while the conference is set up: Hang Up ends the
        // accepted one, and may be asked again until the line has closed.
        m_Main->ToolbarButtonClick(QStringLiteral("HangUp"));
        EXPECT_EQ(CallsOf(QStringLiteral("IConferenceManager.HangUp")), (QList<QVariantList>{{1}}));
        EXPECT_TRUE(m_Main->Button(QStringLiteral("HangUp"))->isEnabled());
        m_Main->ToolbarButtonClick(QStringLiteral("HangUp"));
        EXPECT_EQ(CallsOf(QStringLiteral("IConferenceManager.HangUp")), (QList<QVariantList>{{1}, {1}}));
        // A request to hang up does not withdraw the button; the status event for the closed line
        // does, and it ends the conference for InConference() too.
        Conference(1, 7);
        ASSERT_TRUE(Fire(QStringLiteral("OnConferenceStatusChanged"), {1},
                         [&] { return !m_Main->Button(QStringLiteral("HangUp"))->isEnabled(); }));
        EXPECT_FALSE(m_ClsCorvex->InConference());
    }
}

TEST_F(CallEventsTest, TheMainWindowOpensTheCallAndMessageDialogsAndTheRoster)
{
    BuildMainWindow(true);
    m_Main->CallUser(QStringLiteral("bob"), QStringLiteral("Bob Smith"));
    auto* call = Top<frmCallUser>();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->UserID(), QStringLiteral("bob"));
    EXPECT_EQ(call->UserName(), QStringLiteral("Bob Smith"));
    EXPECT_EQ(call->ctrlUser->Text(), QStringLiteral("Bob Smith"));
    // The main window is disabled while a dialog is open and comes back with the last one closed,
    // as checked further down.
    EXPECT_FALSE(m_Main->isEnabled());
    // The call dialog may not be interrupted: a message dialog is refused.
    m_Main->SendMessageToUser(QStringLiteral("eve"), QStringLiteral("Eve"));
    EXPECT_EQ(Types(), QList<int>{2});
    Click(call->ctrlCancel);
    // The request refused above is accepted now that the stack is empty.
    m_Main->SendMessageToUser(QStringLiteral("eve"), QStringLiteral("Eve Adams"));
    auto* message = Top<frmSendMessage>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->UserID(), QStringLiteral("eve"));
    EXPECT_EQ(message->ctrlTo->Text(), QStringLiteral("Eve Adams"));
    Click(message->ctrlCancel);
    EXPECT_TRUE(m_Main->isEnabled());

    // The Transfer button shows the roster modally; it comes back when hidden.
    // The press is handled once the button's handler has returned.
    RosterCanceller canceller;
    // There is no conference here that would enable Transfer, so the button is enabled by hand
    // before it is pressed.
    m_Main->Button(QStringLiteral("Transfer"))->setEnabled(true);
    m_Main->Button(QStringLiteral("Transfer"))->trigger();
    // Runs the queued press. The roster has a loop of its own, so this call returns once the
    // canceller's click has closed it, and the count can be read at once.
    QCoreApplication::processEvents();
    EXPECT_EQ(canceller.shown, 1);
    const QString caption = canceller.caption;
    EXPECT_EQ(caption, QStringLiteral("Wait For Answer"));
}

}  // namespace
