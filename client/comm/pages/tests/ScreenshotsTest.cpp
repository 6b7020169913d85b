// Pictures of the pages for review: the address book with a user card, the
// inbox with a message card, the missed calls and the call history. Each
// picture is checked for the card's text in the pane.
#include "PagesFixture.h"

#include "testsupport/ScreenshotSupport.h"

namespace {

class Screenshots : public PagesFixture {
protected:
    // Dark pixels (text) in the detail pane's area of a picture of the main window.
    int TextInPane(const QImage& shot)
    {
        const QRect pane(Pane().mapTo(m_Main.get(), QPoint(0, frmViewMessage::kStripHeight + 2)),
                         QSize(Pane().width(), Pane().height() - frmViewMessage::kStripHeight - 4));
        return testsupport::CountPixels(shot, pane, [](const QColor& c) { return c.lightness() < 100; });
    }
};

TEST_F(Screenshots, PagesWithTheirCards)
{
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.Count"), 3);
    User(1, QStringLiteral("u1"), QStringLiteral("Alan"), QStringLiteral("Turing"), 1, QStringLiteral("alan@example.org"));
    User(2, QStringLiteral("u2"), QStringLiteral("Grace"), QStringLiteral("Hopper"), 0, QStringLiteral("grace@example.org"));
    User(3, QStringLiteral("u3"), QStringLiteral("Edsger"), QStringLiteral("Dijkstra"), 2);
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.User.2.Address"), QStringLiteral("1 Navy Yard"));
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.User.2.City"), QStringLiteral("Arlington"));
    m_Fake.SetValue(QStringLiteral("IPublicAddressBook.User.2.State"), QStringLiteral("VA"));
    m_Fake.SetValue(QStringLiteral("IInbox.Count"), 4);
    Message(1, 1, 11, QStringLiteral("Grace Hopper"), QStringLiteral("Compiler ready"), 45358.4);
    Message(2, 2, 5, QStringLiteral("Alan Turing"), QStringLiteral("Missed call"), 45358.6);
    Message(3, 3, 8, QStringLiteral("Edsger Dijkstra"), QStringLiteral("Structured talk"), 45357.3);
    Message(4, 4, 6, QStringLiteral("Alan Turing"), QStringLiteral("After hours"), 45356.9);
    m_Fake.SetValue(QStringLiteral("IInbox.Message.3.ContactDuration"), 754);
    m_Fake.SetValue(QStringLiteral("IInbox.Message.3.ContactTime"), 45357.29);
    m_Main->resize(1000, 700);
    QCoreApplication::processEvents();

    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
    Book().ctrlView->setCurrentCell(1, 1);
    EXPECT_GT(TextInPane(testsupport::SaveScreenshot(*m_Main, QStringLiteral("pages-address-book"))), 100);

    m_Main->ShowAppropriateForm(MainModule::sotInbox, 0);
    Inbox().ctrlView->setCurrentCell(1, 1);
    EXPECT_GT(TextInPane(testsupport::SaveScreenshot(*m_Main, QStringLiteral("pages-inbox"))), 100);

    m_Main->ShowAppropriateForm(MainModule::sotMissedCalls, 0);
    Inbox().ctrlView->setCurrentCell(0, 1);
    EXPECT_GT(TextInPane(testsupport::SaveScreenshot(*m_Main, QStringLiteral("pages-missed-calls"))), 100);

    m_Main->ShowAppropriateForm(MainModule::sotCallHistory, 0);
    int shown = 0;
    for (int r = 0; r < Inbox().ctrlView->rowCount(); ++r) {
        if (!Inbox().ctrlView->isRowHidden(r)) {
            Inbox().ctrlView->setCurrentCell(r, 1);
            ++shown;
        }
    }
    EXPECT_EQ(shown, 1);
    EXPECT_GT(TextInPane(testsupport::SaveScreenshot(*m_Main, QStringLiteral("pages-call-history"))), 100);
}

}  // namespace
