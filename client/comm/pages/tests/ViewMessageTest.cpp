// The detail pane's split: dragged by its title strip, kept per page, and
// held between 100 pixels and what the main window allows.
#include "PagesFixture.h"

#include <QLabel>

namespace {

class ViewMessage : public PagesFixture {
protected:
    // Drags the title strip by `dy` pixels (up is negative).
    void Drag(int dy)
    {
        QWidget* strip = Pane().ctrlTitleLabel;
        const QPoint start(20, 8);
        QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(strip, start + QPoint(0, dy));
        QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, dy));
    }
};

TEST_F(ViewMessage, TheStripDragsTheSplitAndEachPageKeepsItsOwn)
{
    m_Main->ShowAppropriateForm(MainModule::sotInbox, 0);
    const int first = Pane().height();
    const int bottom = Pane().geometry().bottom();
    Drag(-60);
    EXPECT_EQ(Pane().height(), first + 60);
    EXPECT_EQ(Pane().geometry().bottom(), bottom);
    EXPECT_EQ(Inbox().geometry().bottom() + 1, Pane().y()) << "the page above follows the pane";
    EXPECT_EQ(MainModule::PageSplitTable[MainModule::sotInbox].BottomHeight, (first + 60) * 15);

    // Another page has its own split; coming back restores the first.
    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
    EXPECT_EQ(Pane().height(), first);
    m_Main->ShowAppropriateForm(MainModule::sotInbox, 0);
    EXPECT_EQ(Pane().height(), first + 60);
}

TEST_F(ViewMessage, TheHeightStaysBetweenOneHundredPixelsAndTheMaximum)
{
    m_Main->ShowAppropriateForm(MainModule::sotInbox, 0);
    const int maximum = Pane().SizeLimits().MaxHeight();
    EXPECT_GT(maximum, frmViewMessage::kLeastHeight);
    Drag(2000);
    EXPECT_EQ(Pane().height(), frmViewMessage::kLeastHeight);
    Drag(-2000);
    EXPECT_EQ(Pane().height(), maximum);
    // Other buttons do not drag.
    const int height = Pane().height();
    QTest::mousePress(Pane().ctrlImage, Qt::RightButton, Qt::NoModifier, QPoint(30, 5));
    QTest::mouseMove(Pane().ctrlImage, QPoint(30, 80));
    QTest::mouseRelease(Pane().ctrlImage, Qt::RightButton, Qt::NoModifier, QPoint(30, 80));
    EXPECT_EQ(Pane().height(), height);
}

TEST(ViewMessageAlone, WithoutAMainWindowTheLimitStartsAtFourHundredPixels)
{
    frmViewMessage pane;
    EXPECT_EQ(pane.SizeLimits().MaxHeight(), 400);
    EXPECT_EQ(pane.SizeLimits().MinHeight(), 100);
    EXPECT_EQ(pane.ctrlTitleLabel->text(), QStringLiteral("Folders"));
    pane.resize(500, 50);
    EXPECT_EQ(pane.height(), 100);
    pane.resize(500, 900);
    EXPECT_EQ(pane.height(), 400);
    pane.SetMaxHeight(600);
    pane.resize(500, 900);
    EXPECT_EQ(pane.height(), 600);
    pane.ctrlTextBox->SetTextRTF(QStringLiteral("{\\rtf1 x}"));
    pane.Clear();
    EXPECT_TRUE(pane.ctrlTextBox->TextRTF().isEmpty());
}

}  // namespace
