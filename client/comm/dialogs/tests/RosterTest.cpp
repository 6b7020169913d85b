// The transfer-target window: what it lists for the active conference, what
// it selects, and the transfer it sends.
#include <QLabel>
#include <QTreeWidget>

#include "CallDialogsFixture.h"
#include "testsupport/ScreenshotSupport.h"
#include "orvane/commdialogs/frmRoster.h"
#include "zarno/ui/OleColor.h"

namespace {

// Loads the fake engine with two departments and a public address book of two users. No line is
// made active here, so a test that needs filled lists calls ActiveConference(2) before
// FillForTransfer. Eve stands at position 1 in Sales but at position 2 in the address book, which
// lets the tests tell the two lists' positions apart.
class RosterTest : public CallDialogsFixture {
protected:
    void SetUp() override
    {
        CallDialogsFixture::SetUp();
        // Positions in the member names count from 1. The department ids 12 and 7 differ from the
        // positions 1 and 2, so a mix-up of id and position fails a comparison, and Support has no
        // users to give the empty-list case.
        const QList<std::pair<QString, QVariant>> values = {
            {QStringLiteral("IDepartments.Count"), 2},
            {QStringLiteral("IDepartment.1.DepartmentID"), 12},
            {QStringLiteral("IDepartment.1.Caption"), QStringLiteral("Sales")},
            {QStringLiteral("IDepartment.1.Count"), 1},
            {QStringLiteral("IDepartment.1.User.1.UserID"), QStringLiteral("eve")},
            {QStringLiteral("IDepartment.1.User.1.FirstName"), QStringLiteral("Eve")},
            {QStringLiteral("IDepartment.1.User.1.LastName"), QStringLiteral("Adams")},
            {QStringLiteral("IDepartment.2.DepartmentID"), 7},
            {QStringLiteral("IDepartment.2.Caption"), QStringLiteral("Support")},
            {QStringLiteral("IDepartment.2.Count"), 0},
            {QStringLiteral("IPublicAddressBook.Count"), 2},
            {QStringLiteral("IPublicAddressBook.User.1.UserID"), QStringLiteral("bob")},
            {QStringLiteral("IPublicAddressBook.User.1.FirstName"), QStringLiteral("Bob")},
            {QStringLiteral("IPublicAddressBook.User.1.LastName"), QStringLiteral("Smith")},
            {QStringLiteral("IPublicAddressBook.User.2.UserID"), QStringLiteral("eve")},
            {QStringLiteral("IPublicAddressBook.User.2.FirstName"), QStringLiteral("Eve")},
            {QStringLiteral("IPublicAddressBook.User.2.LastName"), QStringLiteral("Adams")},
        };
        for (const auto& [member, value] : values) {
            m_Fake.SetValue(member, value);
        }
    }

    // The active line 1 holds a conference of the site type.
    void ActiveConference(int siteType)
    {
        m_Fake.SetValue(QStringLiteral("IConferenceManager.ActiveLine"), 1);
        Conference(1, 2, 1, siteType);
    }

    // Flattens each top-level row into its column texts followed by the key and the tag held in
    // column 0, so one comparison covers what is shown and what is hidden. The second address-book
    // user reads "Eve | Adams | eve | 2".
    static QStringList Rows(const QTreeWidget& tree)
    {
        QStringList rows;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = tree.topLevelItem(i);
            QStringList cells;
            for (int column = 0; column < tree.columnCount(); ++column) {
                cells.append(item->text(column));
            }
            cells.append(item->data(0, frmRoster::kKeyRole).toString());
            cells.append(item->data(0, frmRoster::kTagRole).toString());
            rows.append(cells.join(QStringLiteral(" | ")));
        }
        return rows;
    }
};

TEST_F(RosterTest, OutsideACommunicationCenterConferenceTheWindowStaysEmpty)
{
    const struct {
        const char* situation;
        std::function<void()> set;
    } cases[] = {
        {"no active line", [] {}},
        {"a contact-center conference", [this] { ActiveConference(1); }},
        {"a site type of its own", [this] { ActiveConference(9); }},
        {"an active line without a conference", [this] {
             m_Fake.SetValue(QStringLiteral("IConferenceManager.ActiveLine"), 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        c.set();
        // A new window for each case, so rows or a title from an earlier fill cannot affect the
        // result.
        frmRoster roster;
        roster.FillForTransfer();
        EXPECT_EQ(roster.windowTitle(), QStringLiteral("Wait For Answer"));
        EXPECT_EQ(roster.ctrlGroups->topLevelItemCount(), 0);
        EXPECT_EQ(roster.ctrlUsers->topLevelItemCount(), 0);
        EXPECT_FALSE(roster.ctrlTransferButton->Enabled());
    }
}

TEST_F(RosterTest, TheTargetFollowsTheNodesAndUsersClicked)
{
    // Site type 2 is the one that fills the window; the test above shows 1 and 9 leaving it empty.
    ActiveConference(2);
    frmRoster roster;
    roster.FillForTransfer();
    EXPECT_EQ(roster.windowTitle(), QStringLiteral("Select user or department for transfer"));
    // A department's key is "Department." plus its id, while its tag is its position: Sales has id
    // 12 and tag 1. The "All Users" row comes first with tag 0, and the departments keep the
    // engine's order instead of being sorted by id.
    EXPECT_EQ(Rows(*roster.ctrlGroups), (QStringList{QStringLiteral("All Users | All Users | 0"),
                                                     QStringLiteral("Sales | Department.12 | 1"),
                                                     QStringLiteral("Support | Department.7 | 2")}));
    EXPECT_EQ(Rows(*roster.ctrlUsers),
              (QStringList{QStringLiteral("Bob | Smith | bob | 1"), QStringLiteral("Eve | Adams | eve | 2")}));
    EXPECT_EQ(roster.ctrlUsers->headerItem()->data(1, frmRoster::kKeyRole), QStringLiteral("LastName"));

    roster.GroupClick(roster.ctrlGroups->topLevelItem(1));
    EXPECT_EQ(roster.ctrlTargetDisplay->text(), QStringLiteral("Selected Target: Sales"));
    EXPECT_EQ(roster.SelectedKind(), frmRoster::kDepartment);
    // The selected value is the department's position, not its id 12.
    EXPECT_EQ(roster.SelectedValue(), 1);
    EXPECT_FALSE(roster.ctrlTransferButton->Enabled()) << "only users are transfer targets";
    // Eve's tag was 2 under "All Users" and is 1 here, so a user's tag means something only
    // together with the group being shown.
    EXPECT_EQ(Rows(*roster.ctrlUsers), QStringList{QStringLiteral("Eve | Adams | eve | 1")});

    // A user picked in a department keeps the position in that list.
    roster.UserClick(roster.ctrlUsers->topLevelItem(0));
    EXPECT_EQ(roster.ctrlTargetDisplay->text(), QStringLiteral("Selected Target: Eve Adams"));
    EXPECT_EQ(roster.SelectedKind(), frmRoster::kUser);
    EXPECT_EQ(roster.SelectedValue(), 1);
    EXPECT_TRUE(roster.ctrlTransferButton->Enabled());

    // The empty department must clear Eve from the list. Going back to "All Users" then lists both
    // users again and drops the earlier selection, which turns the transfer button off.
    roster.GroupClick(roster.ctrlGroups->topLevelItem(2));
    EXPECT_TRUE(Rows(*roster.ctrlUsers).isEmpty());
    roster.GroupClick(roster.ctrlGroups->topLevelItem(0));
    EXPECT_EQ(roster.ctrlTargetDisplay->text(), QStringLiteral("Selected Target: None"));
    EXPECT_EQ(roster.SelectedKind(), frmRoster::kNone);
    EXPECT_EQ(roster.SelectedValue(), 0);
    EXPECT_FALSE(roster.ctrlTransferButton->Enabled());
    EXPECT_EQ(Rows(*roster.ctrlUsers).size(), 2);
    // Clicking through groups and users only changes the window's own state; nothing goes to the
    // engine until a transfer.
    EXPECT_TRUE(EngineRequests().isEmpty());
}

TEST_F(RosterTest, TransferHandsTheActiveCallToTheUserAndCloses)
{
    ActiveConference(2);
    frmRoster roster;
    roster.FillForTransfer();
    roster.show();
    Click(roster.ctrlTransferButton);
    EXPECT_TRUE(roster.isVisible()) << "nothing is selected yet";
    roster.UserClick(roster.ctrlUsers->topLevelItem(1));
    Click(roster.ctrlTransferButton);
    // The user is named by the id "eve", not by the tag 2. A single entry also proves that the
    // click made before a selection sent no request.
    EXPECT_EQ(EngineRequests(), QStringList{QStringLiteral("TransferToUser(1,eve)")});
    EXPECT_FALSE(roster.isVisible());
}

TEST_F(RosterTest, TheSplitterKeepsTheTreeBetween100And230Pixels)
{
    ActiveConference(2);
    frmRoster roster;
    roster.FillForTransfer();
    roster.show();
    // Each pair is the drag's destination and the width expected from it: 400 is held at 230, 10
    // is raised to 100, and 150 lies within the limits and is kept.
    for (const auto& [to, width] : {std::pair{400, 230}, std::pair{10, 100}, std::pair{150, 150}}) {
        QTest::mousePress(roster.ctrlSplitter, Qt::LeftButton, {}, QPoint(2, 10));
        // The destination is given in window coordinates, but mouseMove takes a position inside
        // the splitter. It is converted anew in each pass because the splitter has moved since the
        // last one.
        QTest::mouseMove(roster.ctrlSplitter, roster.ctrlSplitter->mapFrom(&roster, QPoint(to, 40)));
        QTest::mouseRelease(roster.ctrlSplitter, Qt::LeftButton, {}, QPoint(2, 10));
        EXPECT_EQ(roster.ctrlGroupsPanel->width(), width);
        EXPECT_EQ(roster.ctrlSplitter->x(), width);
        // The user list overlaps the splitter by one pixel, and below it must still reach the
        // window's right edge after every drag.
        EXPECT_EQ(roster.ctrlUsers->x(), width + roster.ctrlSplitter->width() - 1);
        EXPECT_EQ(roster.ctrlUsers->x() + roster.ctrlUsers->width(), roster.width());
    }
    roster.resize(500, 400);
    EXPECT_EQ(roster.ctrlTargetDisplay->width(), 500);
    const int gap = roster.ctrlCancelButton->x() - (roster.ctrlTransferButton->x() + roster.ctrlTransferButton->width());
    EXPECT_EQ(gap, 10);
    // Equal margins make the left edge of the pair plus its right edge equal the window's width:
    // buttons spanning 150 to 350 would give 500.
    EXPECT_EQ(roster.ctrlTransferButton->x() + roster.ctrlCancelButton->x() + roster.ctrlCancelButton->width(),
              500) << "centred";
    const QImage shot = testsupport::SaveScreenshot(roster, QStringLiteral("roster"));
    // Samples a point three pixels in from the bottom right corner, where the dialog's background
    // colour must show.
    EXPECT_EQ(QColor(shot.pixel(roster.width() - 3, roster.height() - 3)), RgbToQColor(MainModule::g_ColorDialog));
}

}  // namespace
