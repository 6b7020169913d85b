#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include <memory>
#include <vector>

#include "orvane/commdialogs/testing/SignedInFixture.h"
#include "orvane/commdialogs/CallDialogs.h"
#include "zarno/ui/CustomButton.h"
#include "orvane/commpages/PagesRegistration.h"
#include "orvane/commpages/frmAddressBook.h"
#include "orvane/commpages/frmInbox.h"
#include "orvane/commpages/frmViewMessage.h"
#include "orvane/controls/RichTextBox.h"
#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/CallDialogs.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/clsCorvex.h"
#include "orvane/shell/clsModalFormContainer.h"
#include "orvane/shell/frmMDIMain.h"
#include "orvane/shell/frmMessageBox.h"
#include "orvane/testengine/FakeEngine.h"

// Answers the plain boxes the pages and the main window show modal: each is
// read, and a Yes/No box answered as `yes` says.
class BoxAnswerer : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<frmMessageBox*>(watched);
        if (event->type() != QEvent::Show || box == nullptr || !box->m_IsTrulyModal) {
            return false;
        }
        // The box's text after its heading.
        boxes.append(box->ctrlTextBox->Text().trimmed().section(QLatin1Char('\n'), -1));
        QMetaObject::invokeMethod(box, [box, yes = yes] {
            if (box->ctrlYesButton->isVisible()) {
                emit(yes ? box->ctrlYesButton : box->ctrlNoButton)->Click();
            } else {
                emit box->ctrlOKButton->Click();
            }
        }, Qt::QueuedConnection);
        return false;
    }

    QStringList boxes;
    bool yes = true;
};

// Catches the "mailto:" links the pages hand to the desktop.
class MailCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> links;
public slots:
    void Open(const QUrl& link) { links.append(link); }
};

// The signed-in user with the call dialogs on the dialog stack and the main
// window built with the real detail pane and pages.
class PagesFixture : public SignedInFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SignIn({
            {"ICommunicationCenter.Member", true},
            {"IDepartments.Count", 1},
            {"IDepartment.1.DepartmentID", 12},
            {"IDepartment.1.Caption", QStringLiteral("Sales")},
            {"IOptions.ConferencingDevice", 0},
        }));
        commdialogs::RegisterCallDialogs();
        commpages::RegisterPages();
        MainModule::ResetPageSplitTable();
        MainModule::g_CurrentPage = -1;
        MainModule::InitCommandFlags(m_ClsCorvex->m_Corvex);
        m_Main = std::make_unique<frmMDIMain>(m_ClsCorvex->m_Corvex);
        MainModule::g_MainFrm = m_Main.get();
        m_Main->resize(900, 700);
        m_Main->CreateAllForms();
        m_Main->RefreshBrowser();
        m_Main->show();
        // The start-up's first page.
        m_Main->ShowAppropriateForm(MainModule::sotStatus, 0);
        QCoreApplication::processEvents();
        QCoreApplication::instance()->installEventFilter(&m_Answerer);
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_Mail, "Open");
    }

    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QCoreApplication::instance()->removeEventFilter(&m_Answerer);
        m_Main->m_Terminate = true;
        m_Main->Unload();
        m_Main.reset();
        RegisteredPageForms() = PageFormMakers{};
        MainModule::g_MainFrm = nullptr;
        MainModule::g_CurrentPage = -1;
        SignOff();
        ExpectEverythingReleased();
    }

    frmViewMessage& Pane() { return *dynamic_cast<frmViewMessage*>(m_Main->m_ViewMessageFrm); }
    frmAddressBook& Book() { return *dynamic_cast<frmAddressBook*>(m_Main->m_AddressBookFrm); }
    frmInbox& Inbox() { return *dynamic_cast<frmInbox*>(m_Main->m_InboxFrm); }
    QString PaneRTF() { return Pane().ctrlTextBox->TextRTF(); }

    // A user of the public address book at `position`.
    void User(int position, const QString& id, const QString& first, const QString& last, int onlineStatus = 0,
              const QString& email = QString(), const QString& prefix = QStringLiteral("IPublicAddressBook.User"))
    {
        const QString at = prefix + QStringLiteral(".%1.").arg(position);
        m_Fake.SetValue(at + QStringLiteral("UserID"), id);
        m_Fake.SetValue(at + QStringLiteral("FirstName"), first);
        m_Fake.SetValue(at + QStringLiteral("LastName"), last);
        m_Fake.SetValue(at + QStringLiteral("BusinessPhone"), QStringLiteral("555-%1").arg(position, 4, 10, QLatin1Char('0')));
        m_Fake.SetValue(at + QStringLiteral("EMail1"), email);
        m_Fake.SetValue(at + QStringLiteral("OnlineStatus"), onlineStatus);
    }

    // An inbox item at `position`.
    void Message(int position, int id, int type, const QString& from, const QString& subject, double received,
                 bool read = false)
    {
        const QString at = QStringLiteral("IInbox.Message.%1.").arg(position);
        m_Fake.SetValue(at + QStringLiteral("MessageID"), id);
        m_Fake.SetValue(at + QStringLiteral("ItemType"), type);
        m_Fake.SetValue(at + QStringLiteral("From"), from);
        m_Fake.SetValue(at + QStringLiteral("FromID"), from.toLower());
        m_Fake.SetValue(at + QStringLiteral("Subject"), subject);
        m_Fake.SetValue(at + QStringLiteral("Body"), QStringLiteral("Body of ") + subject);
        m_Fake.SetValue(at + QStringLiteral("Received"), received);
        m_Fake.SetValue(at + QStringLiteral("IsRead"), read);
    }

    // A column of every row in order ("" for an empty cell); with `shownOnly`
    // the rows the page hides are left out.
    static QStringList Column(const QTableWidget& grid, int column, bool shownOnly = false)
    {
        QStringList texts;
        for (int r = 0; r < grid.rowCount(); ++r) {
            if (shownOnly && grid.isRowHidden(r)) {
                continue;
            }
            const QTableWidgetItem* cell = grid.item(r, column - 1);
            texts.append(cell != nullptr ? cell->text() : QString());
        }
        return texts;
    }
    // The picture numbers of the icon column.
    static QList<int> Pictures(const QTableWidget& grid)
    {
        QList<int> pictures;
        for (int r = 0; r < grid.rowCount(); ++r) {
            const QTableWidgetItem* cell = grid.item(r, 0);
            pictures.append(cell != nullptr ? cell->data(Qt::UserRole).toInt() : 0);
        }
        return pictures;
    }

    // Presses and releases the right button over row `row` (from 1).
    static void RightClick(QTableWidget& grid, int row)
    {
        const QPoint at = grid.visualItemRect(grid.item(row - 1, 1)).center();
        QTest::mousePress(grid.viewport(), Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(grid.viewport(), Qt::RightButton, Qt::NoModifier, at);
    }

    int CallsOf(const QString& member) const { return static_cast<int>(m_Fake.ArgumentsOf(member).size()); }

    // Runs the window thread's events (queued commands, boxes, the engine's
    // answers) until `done` holds; false when it still does not after a
    // generous bound.
    static bool Until(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(testbed::Patience);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return done();
    }

    BoxAnswerer m_Answerer;
    MailCatcher m_Mail;
};
