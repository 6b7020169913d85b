// The inbox page on the fake engine inside the main window: rows per page,
// sorting, cards and read marks, extending the selection, deleting, the
// pop-up's commands and the bad input of an inbox.
#include "PagesFixture.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace {

using Column = frmInbox::Column;

// Automation dates: 1 to 8 March 2024, noon.
double March(int day)
{
    // 45351 is 29 February 2024 and the half is noon, so March(7) = 45358.5 is 7 March, 12:00 PM.
    return 45351.5 + day;
}

// Adds inbox data and shortcuts to the signed-in window of PagesFixture. The tests change the fake
// engine's values and then read the grid, the detail pane and the calls the fake recorded.
class InboxPageTest : public PagesFixture {
protected:
    // One item of each kind the engine keeps, received on different days.
    void EveryKind()
    {
        // Item n has MessageID 100 + n, and the number in its subject is its ItemType. The dates
        // are out of step with the positions: newest first, the positions run 2, 7, 5, 4, 3, 6, 1,
        // so sorted rows cannot be mistaken for the collection's order.
        m_Fake.SetValue(QStringLiteral("IInbox.Count"), 7);
        Message(1, 101, 4, QStringLiteral("Busy"), QStringLiteral("m4"), March(1));
        Message(2, 102, 5, QStringLiteral("NoAnswer"), QStringLiteral("m5"), March(7));
        Message(3, 103, 6, QStringLiteral("AfterHours"), QStringLiteral("m6"), March(3));
        Message(4, 104, 7, QStringLiteral("Away"), QStringLiteral("m7"), March(4));
        Message(5, 105, 8, QStringLiteral("Incoming"), QStringLiteral("m8"), March(5));
        Message(6, 106, 9, QStringLiteral("Outgoing"), QStringLiteral("m9"), March(2));
        Message(7, 107, 11, QStringLiteral("Grace"), QStringLiteral("m11"), March(6));
    }

    QTableWidget& Grid() { return *Inbox().ctrlView; }
    // Column(...) is the fixture's function here, while Column:: names the type of the page's
    // column numbers. Those numbers start at 1, so direct access to the table needs a - 1.
    QStringList Subjects(bool shownOnly = true) { return Column(Grid(), Column::colSubject, shownOnly); }
    // The row (from 0) of the item with this subject.
    int RowOf(const QString& subject)
    {
        // Searches hidden rows too, so the result is a true table row even on a page that shows
        // only some of them. It is -1 when no row has the subject.
        return static_cast<int>(Column(Grid(), Column::colSubject).indexOf(subject));
    }
    // One entry for each time the client wrote IsRead at this position. Values the test itself
    // puts in with SetValue do not count.
    QList<QVariant> ReadMarks(int position) { return m_Fake.ArgumentsOf(QStringLiteral("IInbox.Message.%1.IsRead").arg(position)); }

    void Key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers)
    {
        // The modifiers are passed on exactly as given. sendEvent delivers at once, so the page
        // has handled the key when this returns and its state can be checked on the next line.
        QKeyEvent event(type, key, modifiers);
        QCoreApplication::sendEvent(&Grid(), &event);
    }
};

TEST_F(InboxPageTest, EachPageShowsItsKindsNewestFirst)
{
    EveryKind();
    // The inbox shows all seven kinds, missed calls types 4 to 7 and the call history types 8 and
    // 9. The inbox comes a second time to check that rows hidden by the other pages appear again.
    const std::pair<MainModule::SystemObjType, QStringList> pages[] = {
        {MainModule::sotInbox, {"m5", "m11", "m8", "m7", "m6", "m9", "m4"}},
        {MainModule::sotMissedCalls, {"m5", "m7", "m6", "m4"}},
        {MainModule::sotCallHistory, {"m8", "m9"}},
        {MainModule::sotInbox, {"m5", "m11", "m8", "m7", "m6", "m9", "m4"}},
    };
    for (const auto& [page, subjects] : pages) {
        m_Main->ShowAppropriateForm(page, 0);
        EXPECT_EQ(Subjects(), subjects) << page;
        EXPECT_EQ(Pane().windowTitle(), QStringLiteral("Message Details"));
    }
    QStringList headers;
    for (int c = 0; c < Grid().columnCount(); ++c) {
        headers.append(Grid().horizontalHeaderItem(c)->text() + (Grid().isColumnHidden(c) ? QStringLiteral("(hidden)") : QString()));
    }
    EXPECT_EQ(headers, (QStringList{"", "From", "Subject", "Received", "MessageID(hidden)", "UserID(hidden)", "Index(hidden)"}));
    EXPECT_EQ(Column(Grid(), Column::colReceived).first(), QStringLiteral("03/07/2024 12:00 PM"));
    // The hidden Index column holds the item's position in the engine's collection, counted from
    // 1. The newest item, m5, is at position 2.
    EXPECT_EQ(Column(Grid(), Column::colIndex), (QStringList{"2", "7", "5", "4", "3", "6", "1"}));
    // Read beside the subjects: missed calls have picture 4, call records 5 and the user message
    // 6.
    EXPECT_EQ(Pictures(Grid()), (QList<int>{4, 6, 5, 4, 4, 5, 4}));
}

TEST_F(InboxPageTest, OnlyUserMessagesShowNowhereButTheInbox)
{
    m_Fake.SetValue(QStringLiteral("IInbox.Count"), 2);
    Message(1, 1, 11, QStringLiteral("A"), QStringLiteral("one"), March(1));
    Message(2, 2, 11, QStringLiteral("B"), QStringLiteral("two"), March(2));
    // Subjects leaves out hidden rows, so this counts what the user sees and not the rows in the
    // table.
    for (const auto& [page, shown] : {std::pair{MainModule::sotInbox, 2}, std::pair{MainModule::sotMissedCalls, 0},
                                      std::pair{MainModule::sotCallHistory, 0}}) {
        m_Main->ShowAppropriateForm(page, 0);
        EXPECT_EQ(Subjects().size(), shown) << page;
    }
}

TEST_F(InboxPageTest, TheFirstFillSortsLaterOnesKeepTheCollectionsOrder)
{
    EveryKind();
    m_Main->ShowAppropriateForm(MainModule::sotInbox, 0);
    ASSERT_EQ(Subjects().first(), QStringLiteral("m5"));
    // A refresh brings an eighth item: the rows are built again in the
    // collection's order and not sorted.
    m_Fake.SetValue(QStringLiteral("IInbox.Count"), 8);
    // This is the newest item of all. Had the refill been sorted by date, it would come first
    // instead of last.
    Message(8, 108, 11, QStringLiteral("New"), QStringLiteral("m-new"), March(8));
    ASSERT_TRUE(m_Fake.Emit(QStringLiteral("OnRefreshInbox"), {true, 0, QString()}));
    // The engine's event reaches the page only while this thread runs its events, hence the wait
    // before the rows are read.
    ASSERT_TRUE(Until([&] { return Grid().rowCount() == 8; }));
    EXPECT_EQ(Subjects(), (QStringList{"m4", "m5", "m6", "m7", "m8", "m9", "m11", "m-new"}));
    // A click on the header sorts by that column, a second one turns it.
    Grid().horizontalHeader()->sectionClicked(Column::colSubject - 1);
    // Subjects are compared as text: "-" comes before the digits and "m11" before "m4". Ascending
    // therefore starts with m-new, and descending with m9.
    EXPECT_EQ(Subjects().first(), QStringLiteral("m-new"));
    Grid().horizontalHeader()->sectionClicked(Column::colSubject - 1);
    EXPECT_EQ(Subjects().first(), QStringLiteral("m9"));
}

TEST_F(InboxPageTest, RefreshesReachOnlyTheInboxPageAndFailuresAreShown)
{
    EveryKind();
    m_Main->ShowAppropriateForm(MainModule::sotMissedCalls, 0);
    m_Fake.SetValue(QStringLiteral("IInbox.Count"), 8);
    Message(8, 108, 4, QStringLiteral("New"), QStringLiteral("m-new"), March(8));
    ASSERT_TRUE(m_Fake.Emit(QStringLiteral("OnRefreshInbox"), {true, 0, QString()}));
    // Sent after the successful refresh. With events handled in order, the first one has been
    // dealt with once this one's box appears, so the row count below is not read too early.
    ASSERT_TRUE(m_Fake.Emit(QStringLiteral("OnRefreshInbox"), {false, 7, QStringLiteral("Directory down.")}));
    ASSERT_TRUE(Until([&] { return m_Answerer.boxes.size() == 1; }));
    EXPECT_EQ(m_Answerer.boxes.first(), QStringLiteral("Refresh inbox failed. Directory down."));
    // Still the old fill. The count includes hidden rows: this page shows four of the seven.
    EXPECT_EQ(Grid().rowCount(), 7);
    m_Main->ShowAppropriateForm(MainModule::sotInbox, 0);
    // Showing the inbox page fetches the items again, so the refresh passed over above is caught
    // up here.
    EXPECT_EQ(Grid().rowCount(), 8);
}

TEST_F(InboxPageTest, ACurrentRowShowsItsCardAndMarksItReadOnce)
{
    EveryKind();
    m_Fake.SetValue(QStringLiteral("IInbox.Message.5.ContactDuration"), 86400 + 3600 + 60 + 1);
    // A quarter of a day before noon, so the card must say 06:00 AM. The duration of 90061 seconds
    // must read 25:01:01.
    m_Fake.SetValue(QStringLiteral("IInbox.Message.5.ContactTime"), March(5) - 0.25);
    // Sets item 7 again with the same values, but already read.
    Message(7, 107, 11, QStringLiteral("Grace"), QStringLiteral("m11"), March(6), true);
    m_Main->ShowAppropriateForm(MainModule::sotInbox, 0);

    // Making a row current is what fills the pane and marks the item; no click is needed.
    Grid().setCurrentCell(RowOf(QStringLiteral("m8")), 1);
    EXPECT_EQ(PaneRTF(),
              QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 "
                             "Times New Roman;}}\\viewkind4\\uc1\\pard\\f0\\fs24 Call Type:\\b\\tab\\i Incoming internal "
                             "call\\par\\b0\\i0 From:\\b\\tab\\tab\\i Incoming\\par\\b0\\i0 Received:\\tab\\b\\i "
                             "03/05/2024 12:00 PM\\par\\b0\\i0 Call Time:\\tab\\b\\i 03/05/2024 06:00 AM\\par\\b0\\i0 "
                             "Call Duration:\\tab\\b\\i 25:01:01\\par\\b0\\i0 Subject:\\tab\\b\\i m8\\par\\b0\\i0\\par "
                             "Body of m8\\par}"));
    // The mark travels to the engine on its own, so it may arrive after the card is already shown.
    ASSERT_TRUE(Until([&] { return ReadMarks(5).size() == 1; }));
    EXPECT_EQ(ReadMarks(5).first(), QVariant(true));

    // Back and forth: the item is read now and is not marked again; an item
    // that was read already is not marked at all.
    Grid().setCurrentCell(RowOf(QStringLiteral("m11")), 1);
    EXPECT_TRUE(PaneRTF().contains(QStringLiteral("Type:\\tab\\tab\\b\\i User Message\\par")));
    Grid().setCurrentCell(RowOf(QStringLiteral("m8")), 1);
    // A call on the same connection reaches the engine after any mark sent before it.
    QString id;
    QString name;
    ASSERT_TRUE(Inbox().GetSelectedUser(id, name));
    EXPECT_EQ(ReadMarks(5).size(), 1);
    EXPECT_TRUE(ReadMarks(7).isEmpty());
    // The rows look the same read or unread.
    EXPECT_EQ(Column(Grid(), Column::colSubject, false).size(), 7);
}

TEST_F(InboxPageTest, ShiftOrCtrlExtendsWithoutCardsBothTogetherDoNot)
{
    EveryKind();
    m_Main->ShowAppropriateForm(MainModule::sotInbox, 0);
    Grid().setFocus();
    Grid().setCurrentCell(0, 1);
    ASSERT_FALSE(PaneRTF().isEmpty());

    // A modifier key's own event carries the modifiers from before it, as
    // the window system sends it.
    Key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_TRUE(Inbox().m_IsShiftDown);
    // Row 1 is m11, the item at position 7. While the flag is set, a change of row empties the
    // pane and leaves the item unmarked.
    Grid().setCurrentCell(1, 1);
    EXPECT_TRUE(PaneRTF().isEmpty());
    EXPECT_TRUE(ReadMarks(7).isEmpty());
    Key(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(Inbox().m_IsShiftDown);
    Grid().setCurrentCell(2, 1);
    EXPECT_TRUE(PaneRTF().contains(QStringLiteral("Subject:\\tab\\b\\i m8")));

    Key(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    // The flag stands for either key, not just Shift.
    EXPECT_TRUE(Inbox().m_IsShiftDown);
    Key(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(Inbox().m_IsShiftDown);
    // With both modifiers held the flag stays off, so the next change of row shows its card as
    // usual.
    Key(QEvent::KeyPress, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_FALSE(Inbox().m_IsShiftDown);
    Grid().setCurrentCell(3, 1);
    EXPECT_TRUE(PaneRTF().contains(QStringLiteral("Subject:\\tab\\b\\i m7")));
}

TEST_F(InboxPageTest, DeleteAsksFirstAndDeletesEverySelectedItem)
{
    EveryKind();
    m_Main->ShowAppropriateForm(MainModule::sotInbox, 0);
    Grid().clearSelection();
    // Clearing the selection leaves the current cell in place, so that is reset as well.
    Grid().setCurrentCell(-1, -1);

    // Nothing selected: still asked; Yes deletes nothing, refills (here with
    // a new item) and sorts by the list's criterion.
    Grid().horizontalHeader()->sectionClicked(Column::colSubject - 1);
    m_Fake.SetValue(QStringLiteral("IInbox.Count"), 8);
    Message(8, 108, 11, QStringLiteral("New"), QStringLiteral("m-new"), March(8));
    // The answerer presses Yes by default, through a queued call, so the box closes only while
    // Until runs the events.
    Key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    ASSERT_TRUE(Until([&] { return Grid().rowCount() == 8; }));
    ASSERT_EQ(m_Answerer.boxes.size(), 1);
    EXPECT_EQ(m_Answerer.boxes.first(), QStringLiteral("Are you sure you want to delete selected items from Inbox?"));
    EXPECT_EQ(CallsOf(QStringLiteral("IInbox.DeleteMessage")), 0);
    // Unlike a refresh, the refill after a delete sorts again. By subject m-new comes first; in
    // the collection's order it would be last.
    EXPECT_EQ(Subjects().first(), QStringLiteral("m-new"));

    // No keeps everything.
    Grid().selectRow(RowOf(QStringLiteral("m4")));
    m_Answerer.yes = false;
    m_Main->mnuInboxDelete->trigger();
    // Counting the box is not enough, as it is counted when it appears. The wait lasts until it
    // has closed, and the processEvents below lets anything queued behind the answer run before
    // the calls are counted.
    ASSERT_TRUE(Until([&] { return m_Answerer.boxes.size() == 2 && QApplication::activeModalWidget() == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(CallsOf(QStringLiteral("IInbox.DeleteMessage")), 0);

    // Yes deletes the selected items and the rows are built again.
    m_Answerer.yes = true;
    // In this mode selectRow toggles a row and keeps the others, whereas in the extended mode it
    // would replace the selection. The selection is cleared first because m4 is still selected
    // from the step before and would be switched off.
    Grid().setSelectionMode(QAbstractItemView::MultiSelection);
    Grid().clearSelection();
    Grid().selectRow(RowOf(QStringLiteral("m4")));
    Grid().selectRow(RowOf(QStringLiteral("m9")));
    Grid().setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_Main->mnuInboxDelete->trigger();
    ASSERT_TRUE(Until([&] { return Grid().rowCount() == 6; }));
    QVariantList deleted = m_Fake.ArgumentsOf(QStringLiteral("IInbox.DeleteMessage"));
    // The order in which the items are deleted is left open, so the arguments are sorted before
    // the comparison.
    std::sort(deleted.begin(), deleted.end(), [](const QVariant& a, const QVariant& b) { return a.toInt() < b.toInt(); });
    // These are the MessageIDs of m4 and m9, not their positions 1 and 6.
    EXPECT_EQ(deleted, (QVariantList{101, 106}));
    EXPECT_EQ(Subjects(), (QStringList{"m-new", "m11", "m5", "m6", "m7", "m8"}));
    // Every Index leads to its item again.
    for (int r = 0; r < Grid().rowCount(); ++r) {
        const int index = Grid().item(r, Column::colIndex - 1)->text().toInt();
        // The subject is looked up through the row's own Index, because the rows are sorted by
        // subject and their numbers say nothing about the position.
        EXPECT_EQ(m_Fake.Value(QStringLiteral("IInbox.Message.%1.Subject").arg(index)).toString(),
                  Grid().item(r, Column::colSubject - 1)->text());
    }
}

TEST_F(InboxPageTest, ThePopupCallsOrMessagesTheSenderOfTheRowUnderThePointer)
{
    EveryKind();
    m_Main->ShowAppropriateForm(MainModule::sotInbox, 0);
    // No row is current yet. The call command reports this in a box on the dialog stack, which the
    // answerer leaves alone as it is not truly modal. The message command below uses a modal box,
    // so that one is the first to be counted.
    m_Main->mnuInboxCall->trigger();
    ASSERT_TRUE(Until([&] { return MainModule::g_ModalForms->GetTopForm() != nullptr; }));
    auto* box = qobject_cast<frmMessageBox*>(MainModule::g_ModalForms->GetTopForm().get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->ctrlTextBox->Text().trimmed().section(QLatin1Char('\n'), -1), QStringLiteral("Please select message."));
    // The stack has to be empty again, or a later wait for a top form would be met at once by this
    // old box.
    MainModule::g_ModalForms->CloseTopForm();
    m_Main->mnuInboxSendMessage->trigger();
    ASSERT_TRUE(Until([&] { return m_Answerer.boxes.size() == 1; }));
    EXPECT_EQ(m_Answerer.boxes.first(), QStringLiteral("Please select message."));

    // During a conference the call command is off, and so is the pop-up's Call.
    MainModule::CommandState[MainModule::cmdCall].Enabled = false;
    // RightClick counts rows from 1 and RowOf from 0.
    RightClick(Grid(), RowOf(QStringLiteral("m7")) + 1);
    EXPECT_EQ(Grid().currentRow(), RowOf(QStringLiteral("m7")));
    EXPECT_TRUE(m_Main->mnuInboxFormMenu->isVisible());
    EXPECT_FALSE(m_Main->mnuInboxCall->isEnabled());
    m_Main->mnuInboxFormMenu->hide();
    // CommandState is global and would stay switched off for the steps that follow. The pop-up is
    // then opened again before its Call entry is checked.
    MainModule::CommandState[MainModule::cmdCall].Enabled = true;
    RightClick(Grid(), RowOf(QStringLiteral("m7")) + 1);
    EXPECT_TRUE(m_Main->mnuInboxCall->isEnabled());
    m_Main->mnuInboxFormMenu->hide();

    m_Main->mnuInboxCall->trigger();
    ASSERT_TRUE(Until([&] { return MainModule::g_ModalForms->GetTopForm() != nullptr; }));
    auto top = MainModule::g_ModalForms->GetTopForm();
    EXPECT_EQ(top->FormType(), CallUserForm::kFormType);
    // The ID is the sender's name in lower case, as Message sets it, so a mix-up of ID and name
    // would show.
    EXPECT_EQ(top->property("UserID").toString(), QStringLiteral("away"));
    EXPECT_EQ(top->property("UserName").toString(), QStringLiteral("Away"));
    MainModule::g_ModalForms->CloseTopForm();
    m_Main->mnuInboxSendMessage->trigger();
    ASSERT_TRUE(Until([&] { return MainModule::g_ModalForms->GetTopForm() != nullptr; }));
    EXPECT_EQ(MainModule::g_ModalForms->GetTopForm()->FormType(), SendMessageForm::kFormType);
    EXPECT_EQ(MainModule::g_ModalForms->GetTopForm()->property("UserID").toString(), QStringLiteral("away"));
    MainModule::g_ModalForms->CloseTopForm();

    // An item that vanished from the engine's inbox has no sender.
    m_Fake.SetValue(QStringLiteral("IInbox.Message.4.MessageID"), QVariant());
    QString id;
    QString name;
    EXPECT_FALSE(Inbox().GetSelectedUser(id, name));
}

TEST_F(InboxPageTest, OtherItemsAtTheSamePositionsBuildTheRowsAgain)
{
    EveryKind();
    m_Main->ShowAppropriateForm(MainModule::sotInbox, 0);
    const int row = RowOf(QStringLiteral("m11"));
    // A refresh replaces item 7 by another one: the count stays the same.
    Message(7, 207, 11, QStringLiteral("Eve"), QStringLiteral("replaced"), March(6));
    ASSERT_TRUE(m_Fake.Emit(QStringLiteral("OnRefreshInbox"), {true, 0, QString()}));
    ASSERT_TRUE(Until([&] { return RowOf(QStringLiteral("replaced")) >= 0; }));
    EXPECT_EQ(RowOf(QStringLiteral("m11")), -1);
    Grid().setCurrentCell(RowOf(QStringLiteral("replaced")), 1);
    EXPECT_TRUE(PaneRTF().contains(QStringLiteral("From:\\b\\tab\\tab\\i Eve\\par"))) << PaneRTF().toStdString();
    QString id;
    QString name;
    ASSERT_TRUE(Inbox().GetSelectedUser(id, name));
    // The sender too must come from the new item and not from the one that stood at this position
    // before.
    EXPECT_EQ(name, QStringLiteral("Eve"));
    Q_UNUSED(row);
}

TEST_F(InboxPageTest, BadItemsFillWithoutFailing)
{
    // Six are announced but only four are set below, so positions 5 and 6 have nothing behind
    // them.
    m_Fake.SetValue(QStringLiteral("IInbox.Count"), 6);
    Message(1, 1, 42, QStringLiteral("Odd"), QStringLiteral("type 42"), March(1));
    Message(2, 2, 11, QStringLiteral("NaN"), QStringLiteral("no date"), std::nan(""));
    Message(3, 3, 11, QStringLiteral("Old"), QStringLiteral("far past"), -1e9);
    Message(4, 4, 10, QStringLiteral("Center"), QStringLiteral("type 10"), March(2));
    m_Main->ShowAppropriateForm(MainModule::sotInbox, 0);
    // Two positions the engine does not deliver end in empty, hidden rows.
    EXPECT_EQ(Grid().rowCount(), 6);
    // Types 42 and 10 belong to no page and are hidden like the two empty rows. The two user
    // messages stay visible although neither has a usable date.
    EXPECT_EQ(Subjects(), (QStringList{"no date", "far past"}));
    EXPECT_EQ(Column(Grid(), Column::colReceived, true), (QStringList{"", ""}));

    Grid().setCurrentCell(RowOf(QStringLiteral("no date")), 1);
    // The label stays and its value is empty, just as in the grid.
    EXPECT_TRUE(PaneRTF().contains(QStringLiteral("Received:\\b\\tab\\i \\par"))) << PaneRTF().toStdString();

    // Items of types without a card empty the pane.
    const auto inbox = m_ClsCorvex->m_Corvex.Object<corvexapi::IInbox>(&corvexapi::ICorvex::Inbox);
    // Positions 1 and 4 hold types 42 and 10. Their rows are hidden, so the items are handed to
    // the pane directly; the first one has to clear the card left from the step above.
    for (const int position : {1, 4}) {
        Pane().ShowInboxMessage(inbox.Object<corvexapi::IInboxMessage>(&corvexapi::IInbox::GetMessage, position));
        EXPECT_TRUE(PaneRTF().isEmpty()) << position;
    }
    // An empty object stands for no message at all and must leave the pane empty too.
    Pane().ShowInboxMessage({});
    EXPECT_TRUE(PaneRTF().isEmpty());
}

}  // namespace
