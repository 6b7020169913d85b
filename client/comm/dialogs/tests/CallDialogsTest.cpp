// The call and message dialogs: what their buttons ask of the engine and of
// the dialog stack, the ring of an incoming call, and the texts they show.
#include <QTest>

#include "CallDialogsFixture.h"
#include "testsupport/ScreenshotSupport.h"
#include "zarno/ui/OleColor.h"
#include "orvane/commdialogs/TextBox.h"
#include "orvane/commdialogs/frmAcceptCall.h"
#include "orvane/commdialogs/frmCallUser.h"
#include "orvane/commdialogs/frmMissedCallMessage.h"
#include "orvane/commdialogs/frmSendMessage.h"
#include "orvane/commdialogs/frmWaitForAnswer.h"
#include "orvane/commdialogs/frmWrapupConferencePBX.h"
#include "orvane/controls/RichTextBox.h"
#include "orvane/shell/NoticeDocument.h"
#include "orvane/shell/frmMessageBox.h"

namespace {

// Drives the call and message dialogs through the dialog stack with a fake engine behind them,
// then compares the engine's recorded calls, the stack's contents and the texts shown. A typical
// test opens a dialog by its type number, sets its texts, clicks a button and looks at what was
// sent and what is still open. Ringing is timed by a clock that the tests advance and is recorded
// as strings. The records grow within a test, so a test that loops reads the last call or the part
// after a remembered size.
class CallDialogsTest : public CallDialogsFixture {
protected:
    // Creates, fills and pushes a dialog as its opener does.
    template <class Form, class Fill>
    Form* Open(int type, Fill fill)
    {
        // The callers use the returned plain pointer after this local handle is gone, so they
        // depend on the stack holding the dialog while it is open.
        const auto form = Stack().CreateModalForm(type);
        // The type number and Form must name the same dialog, or the cast gives null. EXPECT_NE
        // stands here because the ASSERT macros cannot be used in a function that returns a value.
        auto* dialog = qobject_cast<Form*>(form.get());
        EXPECT_NE(dialog, nullptr);
        // Filling comes between creation and activation, so the dialog has its texts by the time
        // the stack puts it up.
        fill(*dialog);
        Stack().ActivateForm(type);
        return dialog;
    }

    // The id is what CallUser sends to the engine, while the name is what this dialog and the wait
    // notice display.
    frmCallUser* OpenCallUser(const QString& id, const QString& name)
    {
        return Open<frmCallUser>(2, [&](frmCallUser& form) { form.SetCallee(id, name); });
    }

    // The caller and texts are fixed; just the line varies, because it is the value the engine
    // gets back with Accept.
    frmAcceptCall* OpenAcceptCall(int line)
    {
        return Open<frmAcceptCall>(1, [&](frmAcceptCall& form) {
            form.SetCall(line, QStringLiteral("bob"), QStringLiteral("Bob Smith"), QStringLiteral("Line  1"),
                         QStringLiteral("About the offer"));
        });
    }

    // The values the dialog stack wrote to the engine's busy flag.
    QVariantList BusyWrites() const { return m_Fake.ArgumentsOf(QStringLiteral("IHomeConnection.Busy")); }
};

// A click on Call sends the callee's id with the text, and the wait dialog, type 9, takes the
// place of the call dialog instead of lying over it.
TEST_F(CallDialogsTest, CallSendsTheTrimmedDescriptionAndShowsTheWaitNotice)
{
    // Trimming concerns spaces alone: three spaces become an empty text and outer spaces go, but a
    // leading tab and a closing line break are sent as typed.
    const struct {
        const char* typed;
        const char* sent;
    } cases[] = {{"   ", ""}, {"  Need the figures  ", "Need the figures"}, {"\tline one\r\n", "\tline one\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto* call = OpenCallUser(QStringLiteral("bob"), QStringLiteral("Bob Smith"));
        EXPECT_EQ(call->ctrlUser->Text(), QStringLiteral("Bob Smith"));
        call->ctrlBody->SetText(QLatin1String(c.typed));
        Click(call->ctrlCall);
        // The calls of the earlier rounds are still in the record, so the last one belongs to this
        // round.
        EXPECT_EQ(CallsOf(QStringLiteral("IConferenceManager.CallUser")).last(),
                  (QVariantList{QStringLiteral("bob"), QLatin1String(c.sent)}));
        auto* wait = Top<frmWaitForAnswer>();
        ASSERT_NE(wait, nullptr);
        EXPECT_EQ(Types(), QList<int>{9});
        // The document is written out in full here, so a change in how notices are built shows up
        // even where the other tests use NoticeDocument for the expected value.
        EXPECT_EQ(wait->ctrlTextBox->TextRTF(),
                  QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 "
                                 "Times New Roman;}}{\\colortbl ;\\red0\\green0\\blue128;}\\viewkind4\\uc1\\pard\\qc\\cf1"
                                 "\\b\\i\\f0\\fs40 Progress Monitor\\cf0\\ul\\par\\pard\\ulnone\\fs24\\par\\pard\\qc "
                                 "Calling Bob Smith. Please wait....\\b0\\i0\\par}"));
        // The notice has to go before the next round, or Types() would list more than the single
        // 9.
        Stack().CloseTopForm();
    }
}

TEST_F(CallDialogsTest, CallingOneselfIsRefusedWithAnErrorBoxAndNoCall)
{
    auto* call = OpenCallUser(QStringLiteral("ada"), QStringLiteral("Ada Lovelace"));
    Click(call->ctrlCall);
    auto* box = Top<frmMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->CanBeInterrupted());
    EXPECT_FALSE(box->m_IsTrulyModal);
    EXPECT_EQ(box->ctrlTextBox->TextRTF(), NoticeDocument::Error(QStringLiteral("Call user failed. ")));
    // One entry of type 3 means that the call dialog has closed as well and the error box stands
    // alone.
    EXPECT_EQ(Types(), QList<int>{3});
    // A comparison of the exact id: another case is another user.
    Stack().CloseTopForm();
    Click(OpenCallUser(QStringLiteral("ADA"), QStringLiteral("Ada"))->ctrlCall);
    // The whole record is compared, not its last entry: a single call for ADA also proves that the
    // click for ada sent none. Nothing was typed, hence the empty description.
    EXPECT_EQ(CallsOf(QStringLiteral("IConferenceManager.CallUser")),
              (QList<QVariantList>{{QStringLiteral("ADA"), QString()}}));
}

TEST_F(CallDialogsTest, TheWaitNoticeKeepsALongNameWithRtfCharactersAsText)
{
    // Taken as RTF, the braces and control words would turn into formatting and drop out of the
    // visible text; the 5000 letters after them would show up a length limit.
    const QString name = QStringLiteral("{\\b0 Bob}\\par ") + QString(5000, QLatin1Char('x'));
    Click(OpenCallUser(QStringLiteral("bob"), name)->ctrlCall);
    auto* wait = Top<frmWaitForAnswer>();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->ctrlTextBox->TextRTF(),
              NoticeDocument::Titled(QStringLiteral("Progress Monitor"),
                                     QStringLiteral("Calling ") + name + QStringLiteral(". Please wait....")));
    // The check above compares RTF with RTF from NoticeDocument, which could share a mistake in
    // escaping. Reading the plain text back shows that the braces and backslashes reach the
    // reader.
    EXPECT_TRUE(wait->ctrlTextBox->Text().contains(QStringLiteral("Calling {\\b0 Bob}\\par x")));
}

TEST_F(CallDialogsTest, WaitCancelHangsUpTheLineOfItsOwnCallOnly)
{
    // The third argument of Conference tells whose call it is: kCaller marks the one this user
    // placed, kPrimary another one on the line.
    constexpr int kCaller = 4;
    constexpr int kPrimary = 1;
    const struct {
        const char* situation;
        std::function<void()> lines;
        QStringList requests;
    } cases[] = {
        {"no conference yet", [] {}, {QStringLiteral("HangUp(1)")}},
        {"another call on line 1", [this] { Conference(1, 2, kPrimary); }, {QStringLiteral("HangUp(2)")}},
        {"the own call on line 2", [this] {
             Conference(1, 2, kPrimary);
             Conference(2, 1, kCaller);
         }, {QStringLiteral("HangUp(2)")}},
        {"a closed call on line 1", [this] { Conference(1, 7, kPrimary); }, {QStringLiteral("HangUp(1)")}},
        {"both lines busy with other calls", [this] {
             Conference(1, 2, kPrimary);
             Conference(2, 4, kPrimary);
         }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Conferences set by an earlier row stay in the fake engine, so both lines are emptied
        // before the row sets its own.
        NoConference(1);
        NoConference(2);
        c.lines();
        // Taken before the dialog opens, so a request caused by opening it would show up in the
        // comparison too.
        const auto before = EngineRequests().size();
        auto* wait = Open<frmWaitForAnswer>(9, [](frmWaitForAnswer&) {});
        Click(wait->ctrlCancelButton);
        EXPECT_EQ(EngineRequests().mid(before), c.requests);
        // The dialog closes in the last row as well, where there is no line to hang up.
        EXPECT_EQ(Stack().Count(), 0);
    }
}

TEST_F(CallDialogsTest, AnIncomingCallRingsAt100MsThenEveryReplayIntervalUntilAnswered)
{
    // The second argument is the replay interval in seconds: with 5, the rings fall at 100, 5100
    // and 10100 ms.
    const QString wave = RingTone(2, 5);
    auto* accept = OpenAcceptCall(1);
    const QString play = QStringLiteral("play ") + wave;
    // One millisecond short of the first ring and then exactly on it, which pins the delay to 100
    // ms.
    m_Clock.Advance(99);
    EXPECT_TRUE(m_Rings.isEmpty());
    m_Clock.Advance(1);
    EXPECT_EQ(m_Rings, QStringList{play});
    // The interval counts from the first ring: 4999 ms later, at 5099 ms, there is still one
    // entry, and the next millisecond brings the second.
    m_Clock.Advance(4999);
    EXPECT_EQ(m_Rings.size(), 1);
    m_Clock.Advance(1);
    m_Clock.Advance(5000);
    EXPECT_EQ(m_Rings, (QStringList{play, play, play}));
    Click(accept->ctrlReject);
    // The ring stops and the dialog closes before the engine hears of it.
    EXPECT_EQ(m_Rings.last(), QStringLiteral("stop after 0 answers"));
    EXPECT_EQ(CallsOf(QStringLiteral("IConferenceManager.Accept")), (QList<QVariantList>{{1, false}}));
    EXPECT_EQ(Stack().Count(), 0);
    // Closing the last dialog makes the stack write the busy flag, so that write coming before
    // Accept stands for the dialog having closed first.
    EXPECT_TRUE(LastCallBefore(QStringLiteral("IHomeConnection.Busy"), QStringLiteral("IConferenceManager.Accept")));
    // A minute would hold twelve more intervals. The size stays at four, three plays and one stop,
    // so the timer has ended with the dialog.
    m_Clock.Advance(60000);
    EXPECT_EQ(m_Rings.size(), 4);
}

TEST_F(CallDialogsTest, WithoutAPlayableRingToneTheCallIsSilentAndStillAnswered)
{
    // Each row breaks the way to the sound at another step: no selection, a selection without a
    // record, and a record without a file.
    const struct {
        const char* situation;
        std::function<void()> set;
    } cases[] = {
        {"no ring tone selected", [this] { m_Fake.SetValue(QStringLiteral("IOptions.RingTone"), 0); }},
        {"a ring tone without a record", [this] { m_Fake.SetValue(QStringLiteral("IOptions.RingTone"), 9); }},
        {"a record without a file name", [this] {
             // The record is made complete first and then loses its file name, so that the name is
             // the one thing lacking.
             RingTone(3, 5);
             m_Fake.SetValue(QStringLiteral("IRingToneData.3.FileName"), QString());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Answering adds a stop entry in each round, so the list is emptied to hold this round's
        // entries alone.
        m_Rings.clear();
        c.set();
        auto* accept = OpenAcceptCall(2);
        // Twenty seconds cover the first delay and several intervals of five seconds, so a late
        // ring would be caught as well.
        m_Clock.Advance(20000);
        Click(accept->ctrlAccept);
        // Stopping is recorded even though nothing played. The entry carries the number of Accept
        // calls made before it, while the count read here includes this round's own: the rounds
        // expect 0, 1 and 2.
        EXPECT_EQ(m_Rings, QStringList{QStringLiteral("stop after %1 answers").arg(CallsOf(QStringLiteral("IConferenceManager.Accept")).size() - 1)});
        EXPECT_EQ(CallsOf(QStringLiteral("IConferenceManager.Accept")).last(), (QVariantList{2, true}));
    }
}

TEST_F(CallDialogsTest, ACallDialogThatIsNotShownDoesNotRingAndOneClosedByOthersStopsRinging)
{
    // An interval of one second makes the waits of 5000 ms below long enough for several rings if
    // the timer ran when it should not.
    const QString play = QStringLiteral("play ") + RingTone(2, 1);
    // Held back by a message being written, the call rings once it shows.
    Open<frmSendMessage>(7, [](frmSendMessage& form) { form.SetRecipient(QStringLiteral("bob"), QStringLiteral("Bob")); });
    // Open is not used because it activates at once; this call has to be put up by
    // ActivateFormWhenPossible, which keeps it back behind the message.
    Stack().CreateModalForm(1);
    Stack().ActivateFormWhenPossible(1);
    m_Clock.Advance(5000);
    EXPECT_TRUE(m_Rings.isEmpty());
    Stack().CloseTopForm();
    ASSERT_NE(Top<frmAcceptCall>(), nullptr);
    // The delay starts when the dialog is shown: the 5000 ms spent waiting do not count, and a
    // full 100 ms pass before the ring.
    m_Clock.Advance(100);
    EXPECT_EQ(m_Rings, QStringList{play});
    // Closing through the stack goes round both buttons, as when something other than the user
    // ends the call.
    Stack().CloseTopForm();
    m_Clock.Advance(5000);
    // The list is unchanged: no further play, and no stop entry either, unlike after a click on
    // Accept or Reject.
    EXPECT_EQ(m_Rings, QStringList{play});
}

// Both buttons send the texts to the engine and differ in the flag alone. The outer spaces are
// kept, unlike in the message dialogs, which trim.
TEST_F(CallDialogsTest, WrapupSendsTheTypedTextsForItsLineWithTheSendFlag)
{
    for (const bool send : {true, false}) {
        auto* wrapup = Open<frmWrapupConferencePBX>(10, [](frmWrapupConferencePBX& form) {
            form.SetWrapup(2, QStringLiteral("Conference on Line  2 ended. Please wrapup the conference."));
        });
        EXPECT_EQ(wrapup->ActiveLine(), 2);
        wrapup->ctrlSubject->SetText(QStringLiteral("  Order 7 "));
        wrapup->ctrlBody->SetText(QStringLiteral(" shipped "));
        Click(send ? wrapup->ctrlSend : wrapup->ctrlCancel);
        EXPECT_EQ(CallsOf(QStringLiteral("IConferenceManager.SendConferenceWrapup")).last(),
                  (QVariantList{2, send, 0, QStringLiteral("  Order 7 "), QStringLiteral(" shipped ")}));
        EXPECT_EQ(Stack().Count(), 0);
    }
}

TEST_F(CallDialogsTest, MessagesAreSentTrimmedAndCancelSendsNothing)
{
    auto* message = Open<frmSendMessage>(7, [](frmSendMessage& form) {
        form.SetRecipient(QStringLiteral("bob"), QStringLiteral("Bob Smith"));
    });
    // The stack's write of the busy flag is not waited for.
    ASSERT_TRUE(m_Fake.WaitUntil([&] { return !BusyWrites().isEmpty(); }));
    // An open dialog makes the stack report the user as busy, even one that is not about a call.
    EXPECT_EQ(BusyWrites().last(), QVariant(true));
    EXPECT_EQ(message->ctrlTo->Text(), QStringLiteral("Bob Smith"));
    // A subject of spaces is trimmed to an empty one, and the message goes out all the same.
    message->ctrlSubject->SetText(QStringLiteral("    "));
    message->ctrlBody->SetText(QStringLiteral("  See you at 10  "));
    Click(message->ctrlSend);
    EXPECT_EQ(CallsOf(QStringLiteral("IInbox.SendMessage")),
              (QList<QVariantList>{{QStringLiteral("bob"), QString(), QStringLiteral("See you at 10")}}));
    EXPECT_EQ(Stack().Count(), 0);

    Click(Open<frmSendMessage>(7, [](frmSendMessage& form) { form.SetRecipient(QStringLiteral("bob"), QString()); })
              ->ctrlCancel);
    // The count is still the one from the first message, so Cancel has added nothing.
    EXPECT_EQ(CallsOf(QStringLiteral("IInbox.SendMessage")).size(), 1);
    EXPECT_EQ(Stack().Count(), 0);
}

// Cancel reports to the engine too, with the flag false and the same trimmed texts; it does not
// just drop the dialog.
TEST_F(CallDialogsTest, MissedCallButtonsCloseTheDialogThenTellTheEngine)
{
    for (const bool send : {true, false}) {
        // The two fours are unrelated: the first is the dialog's type on the stack, the last the
        // message type, which the engine gets back unchanged.
        auto* missed = Open<frmMissedCallMessage>(4, [](frmMissedCallMessage& form) {
            form.SetMissedCall(QStringLiteral("bob"), QStringLiteral("Bob Smith"), QStringLiteral("User is busy."), 4);
        });
        EXPECT_EQ(missed->ctrlUserMessage->Text(), QStringLiteral("User is busy."));
        EXPECT_EQ(missed->UserName(), QStringLiteral("Bob Smith"));
        missed->ctrlSubject->SetText(QStringLiteral(" "));
        missed->ctrlBody->SetText(QStringLiteral(" Call me back "));
        Click(send ? missed->ctrlSend : missed->ctrlCancel);
        EXPECT_EQ(CallsOf(QStringLiteral("IConferenceManager.SendMissedCallMessage")).last(),
                  (QVariantList{send, QStringLiteral("bob"), QStringLiteral("Bob Smith"), 4, QString(),
                                QStringLiteral("Call me back")}));
        EXPECT_TRUE(LastCallBefore(QStringLiteral("IHomeConnection.Busy"),
                                   QStringLiteral("IConferenceManager.SendMissedCallMessage")));
    }
}

TEST_F(CallDialogsTest, TypingStopsAtTheTextLimitsButLongTextsFromTheEngineStayWhole)
{
    auto* message = Open<frmSendMessage>(7, [](frmSendMessage& form) { form.SetRecipient(QStringLiteral("bob"), QString()); });
    message->ctrlSubject->setFocus();
    // A text too long for the box is cut to what fits, not refused: of 300 letters the first 255
    // stay.
    message->ctrlSubject->insertPlainText(QString(300, QLatin1Char('s')));
    EXPECT_EQ(message->ctrlSubject->Text().size(), 255);
    message->ctrlBody->insertPlainText(QString(1020, QLatin1Char('b')));
    message->ctrlBody->moveCursor(QTextCursor::Start);
    // The body holds 1023 characters, so beside 1020 letters there is room for three of the ten
    // digits. The inserted text is cut, not the text already there, even when typing at the start.
    message->ctrlBody->insertPlainText(QStringLiteral("0123456789"));
    EXPECT_EQ(message->ctrlBody->Text(), QStringLiteral("012") + QString(1020, QLatin1Char('b')));

    // At 5008 characters this is far beyond the typing limits, and its start looks like RTF, so
    // the checks below cover both length and plain display.
    const QString description = QStringLiteral("{\\rtf1 }") + QString(5000, QLatin1Char('d'));
    auto* accept = Open<frmAcceptCall>(1, [&](frmAcceptCall& form) {
        form.SetCall(1, QStringLiteral("bob"), description, QStringLiteral("Line  1"), description);
    });
    EXPECT_EQ(accept->ctrlDescription->Text(), description);
    EXPECT_EQ(accept->ctrlUser->Text(), description);
    accept->ctrlDescription->moveCursor(QTextCursor::End);
    // An insertion into a text that is already too long adds nothing, and it does not cut the
    // excess away either.
    accept->ctrlDescription->insertPlainText(QStringLiteral("more"));
    EXPECT_EQ(accept->ctrlDescription->Text(), description);
}

}  // namespace

namespace {

// Each dialog filled as its opener fills it, saved for review: the frame is
// the dialog grey and the heading and the buttons' captions are drawn.
TEST_F(CallDialogsTest, EveryDialogFilled)
{
    const QColor grey = RgbToQColor(MainModule::g_ColorDialog);
    // Lightness runs from 0 to 255, so below 80 means nearly black: the drawn letters, not the
    // grey around them.
    const auto dark = [](const QColor& colour) { return colour.lightness() < 80; };
    // Each row's button function casts to the dialog that the same row opens, so the two must be
    // changed together. The casts capture nothing and fit a plain function pointer; the openers
    // capture this and need std::function.
    const struct {
        const char* name;
        std::function<ModalDialog*()> open;
        CustomButton* (*button)(ModalDialog*);
    } cases[] = {
        {"call-user", [this] { return OpenCallUser(QStringLiteral("bob"), QStringLiteral("Bob Smith")); },
         [](ModalDialog* d) { return static_cast<frmCallUser*>(d)->ctrlCall; }},
        {"wait-for-answer", [this] {
             // The notice is filled by hand, because no call is placed here that would write its
             // text.
             return Open<frmWaitForAnswer>(9, [](frmWaitForAnswer& form) {
                 form.ShowMessage(QStringLiteral("Progress Monitor"), QStringLiteral("Calling Bob Smith. Please wait...."));
             });
         }, [](ModalDialog* d) { return static_cast<frmWaitForAnswer*>(d)->ctrlCancelButton; }},
        {"accept-call", [this] {
             return Open<frmAcceptCall>(1, [](frmAcceptCall& form) {
                 form.SetCall(1, QStringLiteral("bob"), QStringLiteral("Bob Smith"),
                              QStringLiteral("Line  1\r\nIncomming Call Center call"), QStringLiteral("About order 7"));
             });
         }, [](ModalDialog* d) { return static_cast<frmAcceptCall*>(d)->ctrlAccept; }},
        {"wrapup", [this] {
             return Open<frmWrapupConferencePBX>(10, [](frmWrapupConferencePBX& form) {
                 form.SetWrapup(2, QStringLiteral("Conference on Line  2 ended. Please wrapup the conference."));
                 form.ctrlSubject->SetText(QStringLiteral("Order 7"));
             });
         }, [](ModalDialog* d) { return static_cast<frmWrapupConferencePBX*>(d)->ctrlSend; }},
        {"send-message", [this] {
             return Open<frmSendMessage>(7, [](frmSendMessage& form) {
                 form.SetRecipient(QStringLiteral("bob"), QStringLiteral("Bob Smith"));
                 form.ctrlBody->SetText(QStringLiteral("See you at 10"));
             });
         }, [](ModalDialog* d) { return static_cast<frmSendMessage*>(d)->ctrlSend; }},
        {"missed-call", [this] {
             return Open<frmMissedCallMessage>(4, [](frmMissedCallMessage& form) {
                 form.SetMissedCall(QStringLiteral("bob"), QStringLiteral("Bob Smith"), QStringLiteral("User is busy."), 4);
             });
         }, [](ModalDialog* d) { return static_cast<frmMissedCallMessage*>(d)->ctrlSend; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDialog* dialog = c.open();
        ASSERT_NE(dialog, nullptr);
        const QImage shot = testsupport::SaveScreenshot(*dialog, QLatin1String(c.name));
        // A point just inside the lower right corner, so it shows the background and fails if a
        // control or another colour reaches there.
        EXPECT_EQ(QColor(shot.pixel(shot.width() - 2, shot.height() - 2)), grey);
        EXPECT_GT(testsupport::CountPixels(shot, QRect(0, 0, shot.width(), 30), dark), 20) << "the heading";
        // The geometry of a button is relative to its parent, so it matches the picture as long as
        // the button sits directly on the dialog.
        EXPECT_GT(testsupport::CountPixels(shot, c.button(dialog)->geometry(), dark), 20) << "a caption";
        Stack().CloseTopForm();
    }
}

}  // namespace
