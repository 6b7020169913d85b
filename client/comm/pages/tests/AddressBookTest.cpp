// The address-book page on the fake engine inside the main window: the list,
// the cards, the online status, the pop-up and the bad input of a directory.
#include "PagesFixture.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QTextBlock>
#include <QTextLayout>

#include "orvane/shell/NoticeDocument.h"
#include "orvane/shell/PageFacts.h"

namespace {

using Column = frmAddressBook::Column;

QAction* MenuItem(QMenu& menu, const char* key)
{
    for (QAction* item : menu.actions()) {
        if (item->data().toString() == QLatin1String(key)) {
            return item;
        }
    }
    return nullptr;
}

class AddressBook : public PagesFixture {
protected:
    // Four users on the public address book: one of each online status.
    void FourUsers()
    {
        m_Fake.SetValue(QStringLiteral("IPublicAddressBook.Count"), 4);
        User(1, QStringLiteral("u1"), QStringLiteral("Alan"), QStringLiteral("Turing"), 0, QStringLiteral("alan@example.org"));
        User(2, QStringLiteral("u2"), QStringLiteral("Grace"), QStringLiteral("Hopper"), 1, QStringLiteral("  "));
        User(3, QStringLiteral("u3"), QStringLiteral("Edsger"), QStringLiteral("Dijkstra"), 2,
             QStringLiteral("ed@example.org?cc=all@example.org"));
        User(4, QStringLiteral("u2"), QStringLiteral("Barbara"), QStringLiteral("Liskov"), 3);
    }

    QTableWidget& Grid() { return *Book().ctrlView; }
    QString TopFormProperty(const char* name)
    {
        const auto top = MainModule::g_ModalForms->GetTopForm();
        return top ? top->property(name).toString() : QString();
    }
};

TEST_F(AddressBook, FillsTheSevenColumnsWithOnlyOnlineShowingTheOnlineIcon)
{
    FourUsers();
    User(5, QStringLiteral("u5"), QStringLiteral("Ken"), QStringLiteral("Thompson"), 42);
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.Count"), 5);
    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);

    EXPECT_TRUE(Book().isVisible());
    EXPECT_EQ(Pane().windowTitle(), QStringLiteral("User Details"));
    EXPECT_EQ(Pane().ctrlTitleLabel->text(), QStringLiteral("User Details"));
    QStringList headers;
    for (int c = 0; c < Grid().columnCount(); ++c) {
        headers.append(Grid().horizontalHeaderItem(c)->text() + (Grid().isColumnHidden(c) ? QStringLiteral("(hidden)") : QString()));
    }
    EXPECT_EQ(headers, (QStringList{"", "First Name", "Last Name", "Business Phone", "e-mail", "UserID(hidden)",
                                    "Index(hidden)"}));
    EXPECT_EQ(Pictures(Grid()), (QList<int>{4, 5, 4, 4, 4}));
    EXPECT_EQ(Column(Grid(), Column::colFirstName), (QStringList{"Alan", "Grace", "Edsger", "Barbara", "Ken"}));
    EXPECT_EQ(Column(Grid(), Column::colBusinessPhone).first(), QStringLiteral("555-0001"));
    EXPECT_EQ(Column(Grid(), Column::colUserID), (QStringList{"u1", "u2", "u3", "u2", "u5"}));
    EXPECT_EQ(Column(Grid(), Column::colIndex), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_TRUE(PaneRTF().isEmpty());
}

TEST_F(AddressBook, ACurrentRowShowsItsUsersCardByteForByte)
{
    FourUsers();
    const QString at = QStringLiteral("IPublicAddressBook.User.3.");
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"Address", "1 Main St"}, {"City", "Springfield"}, {"State", "IL"}, {"Zip", "62701"},
             {"HomePhone", "555-1"}, {"CellPhone", "555-2"}, {"Fax", "555-3"}}) {
        m_Fake.SetValue(at + QLatin1String(name), QLatin1String(value));
    }
    m_Fake.SetValue(at + QStringLiteral("LastName"), QStringLiteral("Dijkstra {\\b}"));
    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
    Grid().setCurrentCell(2, 1);

    EXPECT_EQ(Book().m_CurRow, 3);
    EXPECT_EQ(PaneRTF(),
              QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 "
                             "Times New Roman;}}{\\colortbl ;\\red0\\green0\\blue0;}\\viewkind4\\uc1\\pard\\cf1\\ul\\b\\i"
                             "\\f0\\fs40 Edsger Dijkstra \\{\\\\b\\}\\par\\ulnone\\fs24\\par\\b0\\i0 Address:"
                             "\\b\\tab\\tab\\i 1 Main St\\tab\\par\\b0\\i0\\tab\\tab\\tab\\b\\i Springfield, IL 62701"
                             "\\b0\\i0\\par Business Phone:\\tab\\b\\i 555-0003\\par"
                             "\\b0\\i0 Home Phone:\\tab\\tab\\b\\i 555-1\\ul\\fs40\\par"
                             "\\ulnone\\b0\\i0\\fs24 Cell Phone:\\tab\\tab\\b\\i 555-2\\ul\\fs40\\par"
                             "\\ulnone\\b0\\i0\\fs24 Fax:\\tab\\tab\\tab\\b\\i 555-3\\ul\\fs40\\par\\ulnone\\b0\\i0\\fs24"
                             " E-mail:\\tab\\tab\\tab\\b\\i ed@example.org?cc=all@example.org\\b0\\i0\\par}"));

    // A refill empties the pane; the row shown last, chosen again after it
    // (the user left the page and came back), shows its user again.
    m_Main->ShowAppropriateForm(MainModule::sotInbox, 0);
    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
    EXPECT_TRUE(PaneRTF().isEmpty());
    Grid().setCurrentCell(2, 1);
    EXPECT_TRUE(PaneRTF().contains(QStringLiteral("Edsger Dijkstra")));
    Grid().setCurrentCell(0, 1);
    EXPECT_TRUE(PaneRTF().contains(QStringLiteral("Alan Turing")));
}

TEST_F(AddressBook, TheCardsValuesStandInOneColumn)
{
    FourUsers();
    const QString at = QStringLiteral("IPublicAddressBook.User.3.");
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"Address", "1 Main St"}, {"City", "Springfield"}, {"State", "IL"}, {"Zip", "62701"},
             {"Country", "US"}, {"HomePhone", "555-1"}, {"CellPhone", "555-2"}, {"Fax", "555-3"}}) {
        m_Fake.SetValue(at + QLatin1String(name), QLatin1String(value));
    }
    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
    Grid().setCurrentCell(2, 1);
    QTextDocument& card = *Pane().ctrlTextBox->document();
    card.documentLayout()->documentSize();

    // Where the value after the tabs of each line begins.
    QStringList lines;
    QList<qreal> starts;
    for (QTextBlock block = card.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const qsizetype tabs = text.indexOf(QLatin1Char('\t'));
        qsizetype value = tabs;
        while (value >= 0 && value < text.size() && text[value] == QLatin1Char('\t')) {
            ++value;
        }
        if (tabs < 0 || value == text.size()) {
            continue;
        }
        lines << text.left(tabs).trimmed();
        starts << block.layout()->lineAt(0).cursorToX(static_cast<int>(value));
    }
    ASSERT_EQ(lines.join(QLatin1Char('|')), QStringLiteral("Address:|||Business Phone:|Home Phone:|Cell Phone:|Fax:|E-mail:"));
    for (int i = 1; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i], starts[0]) << lines[i].toStdString();
    }
}

TEST_F(AddressBook, ASingleUsersChangeTouchesOnlyTheFirstRowWithItsID)
{
    FourUsers();
    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
    ASSERT_EQ(Pictures(Grid()), (QList<int>{4, 5, 4, 4}));
    // Both rows of u2 go offline and u3 online in the engine; only u2's event comes.
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.User.2.OnlineStatus"), 0);
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.User.4.OnlineStatus"), 1);
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.User.3.OnlineStatus"), 1);
    ASSERT_TRUE(m_Fake.Emit(QStringLiteral("OnOnlineStatusChanged"), {true, QStringLiteral("u2")}));
    ASSERT_TRUE(Until([&] { return Pictures(Grid()).at(1) == 4; }));
    EXPECT_EQ(Pictures(Grid()), (QList<int>{4, 4, 4, 4}));

    // An id in no row, and a user the engine no longer delivers, change nothing.
    Book().UpdateOnlineStatus(true, QStringLiteral("nobody"));
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.User.1.UserID"), QVariant());
    Book().UpdateOnlineStatus(true, QStringLiteral("u1"));
    EXPECT_EQ(Pictures(Grid()), (QList<int>{4, 4, 4, 4}));
    EXPECT_EQ(Column(Grid(), Column::colFirstName).first(), QStringLiteral("Alan"));

    // An all-users change fills the page anew from its collection.
    Book().UpdateOnlineStatus(false, QString());
    EXPECT_EQ(Pictures(Grid()), (QList<int>{0, 4, 5, 5}));
    EXPECT_EQ(Column(Grid(), Column::colIndex), (QStringList{"", "2", "3", "4"}));
}

TEST_F(AddressBook, ADepartmentPageReadsThroughItsDepartment)
{
    m_Fake.SetValue(QStringLiteral("IDepartment.1.Count"), 2);
    const QString prefix = QStringLiteral("IDepartment.1.User");
    User(1, QStringLiteral("d1"), QStringLiteral("Ada"), QStringLiteral("Byron"), 0, QString(), prefix);
    User(2, QStringLiteral("d2"), QStringLiteral("Charles"), QStringLiteral("Babbage"), 0, QString(), prefix);
    FourUsers();
    m_Main->ShowAppropriateForm(MainModule::sotDepartment, 1);
    ASSERT_EQ(Column(Grid(), Column::colFirstName), (QStringList{"Ada", "Charles"}));

    m_Fake.SetValue(prefix + QStringLiteral(".2.OnlineStatus"), 1);
    ASSERT_TRUE(m_Fake.Emit(QStringLiteral("OnOnlineStatusChanged"), {true, QStringLiteral("d2")}));
    ASSERT_TRUE(Until([&] { return Pictures(Grid()) == QList<int>({4, 5}); }));

    m_Fake.SetValue(prefix + QStringLiteral(".1.FirstName"), QStringLiteral("Augusta"));
    ASSERT_TRUE(m_Fake.Emit(QStringLiteral("OnOnlineStatusChanged"), {false, QString()}));
    ASSERT_TRUE(Until([&] { return Column(Grid(), Column::colFirstName).first() == QStringLiteral("Augusta"); }));
    EXPECT_EQ(Grid().rowCount(), 2);

    Grid().setCurrentCell(1, 1);
    EXPECT_TRUE(PaneRTF().contains(QStringLiteral("Charles Babbage")));
    const auto user = Book().GetSelectedUser();
    EXPECT_EQ(user.Property<QString>("UserID"), QStringLiteral("d2"));

    // On the public address book the same event fills from the book.
    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
    ASSERT_TRUE(m_Fake.Emit(QStringLiteral("OnOnlineStatusChanged"), {false, QString()}));
    ASSERT_TRUE(Until([&] { return Grid().rowCount() == 4; }));
    // The event is not for other pages.
    m_Main->ShowAppropriateForm(MainModule::sotStatus, 0);
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.Count"), 1);
    const int reads = CallsOf(QStringLiteral("ICorvex.PublicAddressBook"));
    ASSERT_TRUE(m_Fake.Emit(QStringLiteral("OnOnlineStatusChanged"), {false, QString()}));
    // Events arrive in order: once a later one is handled, so is this one.
    ASSERT_TRUE(m_Fake.Emit(QStringLiteral("OnRefreshInbox"), {false, 1, QStringLiteral("later")}));
    ASSERT_TRUE(Until([&] { return m_Answerer.boxes.size() == 1; }));
    EXPECT_EQ(CallsOf(QStringLiteral("ICorvex.PublicAddressBook")), reads);
}

TEST_F(AddressBook, ARightClickMakesTheRowCurrentBeforeTheMenuActsOnIt)
{
    FourUsers();
    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
    QMenu& menu = *Book().m_PopupMenu;
    EXPECT_EQ(menu.objectName(), QStringLiteral("MainAddressBookMenu"));
    QStringList captions;
    for (QAction* item : menu.actions()) {
        captions.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    EXPECT_EQ(captions, (QStringList{"Call", "Send Message", "-", "Send e-mail"}));

    // Send e-mail: a plain address enables it; blanks and "?" parameters do not.
    for (const auto& [row, enabled] : {std::pair{1, true}, std::pair{2, false}, std::pair{3, false}, std::pair{4, false}}) {
        RightClick(Grid(), row);
        EXPECT_EQ(Grid().currentRow(), row - 1);
        EXPECT_TRUE(menu.isVisible());
        EXPECT_EQ(MenuItem(menu, "SendEmail")->isEnabled(), enabled) << row;
        EXPECT_TRUE(MenuItem(menu, "Call")->isEnabled());
        menu.hide();
    }

    RightClick(Grid(), 2);
    MenuItem(menu, "Call")->trigger();
    ASSERT_TRUE(Until([&] { return TopFormProperty("UserID") == QStringLiteral("u2"); }));
    EXPECT_EQ(TopFormProperty("UserName"), QStringLiteral("Grace Hopper"));
    EXPECT_EQ(MainModule::g_ModalForms->GetTopForm()->FormType(), CallUserForm::kFormType);
    MainModule::g_ModalForms->CloseTopForm();
    menu.hide();

    RightClick(Grid(), 3);
    MenuItem(menu, "SendMessage")->trigger();
    ASSERT_TRUE(Until([&] { return TopFormProperty("UserID") == QStringLiteral("u3"); }));
    EXPECT_EQ(MainModule::g_ModalForms->GetTopForm()->FormType(), SendMessageForm::kFormType);
    MainModule::g_ModalForms->CloseTopForm();
    menu.hide();
    EXPECT_TRUE(m_Answerer.boxes.isEmpty());
}

TEST_F(AddressBook, SendEmailOpensOnlyAPlainAddressEncoded)
{
    FourUsers();
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.User.4.EMail1"), QStringLiteral(" b.o'liskov+x@example.org "));
    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
    QMenu& menu = *Book().m_PopupMenu;
    for (const int row : {1, 2, 3, 4}) {
        Grid().setCurrentCell(row - 1, 1);
        MenuItem(menu, "SendEmail")->trigger();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(Until([&] { return m_Mail.links.size() >= 2; }));
    QStringList links;
    for (const QUrl& link : m_Mail.links) {
        links.append(link.toString(QUrl::FullyEncoded));
    }
    EXPECT_EQ(links, (QStringList{"mailto:alan@example.org", "mailto:b.o%27liskov%2Bx@example.org"}));
}

TEST_F(AddressBook, WithoutACurrentUserCallAndSendMessageAskForOne)
{
    FourUsers();
    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
    QMenu& menu = *Book().m_PopupMenu;
    MenuItem(menu, "Call")->trigger();
    ASSERT_TRUE(Until([&] { return m_Answerer.boxes.size() == 1; }));
    // A row whose Index no longer leads to a user is no user either.
    Grid().setCurrentCell(0, 1);
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.User.1.UserID"), QVariant());
    MenuItem(menu, "SendMessage")->trigger();
    ASSERT_TRUE(Until([&] { return m_Answerer.boxes.size() == 2; }));
    MenuItem(menu, "SendEmail")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_Answerer.boxes, (QStringList{"Please select user.", "Please select user."}));
    EXPECT_TRUE(m_Mail.links.isEmpty());
    EXPECT_FALSE(MainModule::g_ModalForms->GetTopForm());
}

// A directory of 32770 users. The page asks for 256 users at a time, and each
// call of a batch has the client's 5 s call bound from the moment it was sent:
// under the sanitizers on a loaded machine the last answers of a batch can come
// later than that, and a call that times out counts as a user the engine did
// not deliver (16 in a row end the list). The bound given here is generous, not
// a wait: every answer still comes as soon as the engine gives it.
class LargeAddressBook : public AddressBook {
protected:
    void SetUp() override
    {
        m_Engine.SetCallTimeout(testbed::PatienceMsInt);
        AddressBook::SetUp();
    }
};

TEST_F(LargeAddressBook, BadDirectoriesFillWithoutHangingOrWrappingTheRows)
{
    // More users than a signed 16-bit row number holds (32767).
    const int kUsers = qEnvironmentVariableIntValue("PAGES_USERS") > 0 ? qEnvironmentVariableIntValue("PAGES_USERS") : 32770;
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.Count"), kUsers);
    for (int i = 1; i <= kUsers; ++i) {
        m_Fake.SetValue(QStringLiteral("IPublicAddressBook.User.%1.UserID").arg(i), QStringLiteral("u%1").arg(i));
    }
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.User.%1.FirstName").arg(kUsers), QStringLiteral("Last"));
    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
    ASSERT_EQ(Grid().rowCount(), kUsers);
    EXPECT_EQ(Grid().item(kUsers - 1, Column::colIndex - 1)->text(), QString::number(kUsers));
    Grid().setCurrentCell(kUsers - 1, 1);
    EXPECT_EQ(Book().m_CurRow, kUsers);
    EXPECT_TRUE(PaneRTF().contains(QStringLiteral("Last "))) << PaneRTF().toStdString();
}

// A short call bound, so that a stalled engine times out within the test.
class AddressBookOnAStallingEngine : public AddressBook {
protected:
    void SetUp() override
    {
        m_Engine.SetCallTimeout(3000);
        AddressBook::SetUp();
    }
};

// Users the engine fails to give (an error, or no answer within the call
// bound) end the list as missing users do, and the user is told that the list
// is incomplete; users the engine has no object for are no failure.
TEST_F(AddressBookOnAStallingEngine, UsersTheEngineFailsToGiveMakeTheListIncompleteAndSaySo)
{
    const struct {
        const char* name;
        testengine::FakeFailure failure;
        bool told;
    } cases[] = {
        {"refused", testengine::FakeFailure::NamedError, true},
        {"no answer", testengine::FakeFailure::Stall, true},
        {"no such user", testengine::FakeFailure::NoObject, false},
    };
    FourUsers();
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.Count"), 100);
    auto& stack = *MainModule::g_ModalForms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Fake.Fail(QStringLiteral("IPublicAddressBook.GetUser"), c.failure);
        m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(Grid().rowCount(), PageDocument::kMissingInARow);
        if (!c.told) {
            EXPECT_EQ(stack.Count(), 0);
            continue;
        }
        ASSERT_EQ(stack.Count(), 1);
        EXPECT_EQ(qobject_cast<frmMessageBox*>(stack.GetTopForm().get())->ctrlTextBox->TextRTF(),
                  NoticeDocument::Error(QStringLiteral(
                      "The address book list is incomplete: the Orvane engine did not deliver every user.")));
        stack.CloseTopForm();
    }
    EXPECT_TRUE(m_Answerer.boxes.isEmpty());
}

TEST_F(AddressBook, ACountPastTheDeliveredUsersEndsInEmptyRows)
{
    FourUsers();
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.Count"), 7);
    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
    EXPECT_EQ(Column(Grid(), Column::colIndex), (QStringList{"1", "2", "3", "4", "", "", ""}));
    Grid().setCurrentCell(5, 1);
    EXPECT_FALSE(Book().GetSelectedUser());

    // A count no engine can deliver is cut short.
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.Count"), 2000000000);
    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
    EXPECT_EQ(Grid().rowCount(), 4 + PageDocument::kMissingInARow);

    // No address book at all leaves the rows, and still empties the pane.
    Grid().setCurrentCell(0, 1);
    ASSERT_FALSE(PaneRTF().isEmpty());
    m_Fake.Fail(QStringLiteral("ICorvex.PublicAddressBook"), testengine::FakeFailure::NoObject);
    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
    EXPECT_EQ(Grid().rowCount(), 4 + PageDocument::kMissingInARow);
    EXPECT_TRUE(PaneRTF().isEmpty());
}

}  // namespace
