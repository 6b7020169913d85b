/*
 * Shows the users of the public address book or of one department in a table and starts calls,
 * messages and e-mails to the chosen one. A fill reads the users from the engine over D-Bus in
 * batches and then writes all rows at once; each delivered row keeps its engine position in the
 * hidden Index column. Later look-ups go from the row through that position to the engine again,
 * with the shell's current page deciding which collection is asked. Since the page may be
 * destroyed while the engine is asked, several methods hold a QPointer to it and test that before
 * they touch members.
 */
#include "orvane/commpages/frmAddressBook.h"

#include <QAction>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QTableWidget>

#include <algorithm>
#include <vector>

#include "PageGrid.h"
#include "orvane/commpages/MailTo.h"
#include "orvane/commpages/frmViewMessage.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/PageFacts.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/frmMDIMain.h"

using commpages::CellNumber;
using commpages::CellText;

namespace {

Q_LOGGING_CATEGORY(lcAddressBook, "zarno.client.addressbook")

constexpr int kOnlinePicture = 5;
constexpr int kOfflinePicture = 4;
constexpr int kHeaderPicture = 3;
constexpr qint32 kOnline = 1;

// Only status 1 counts as online. A status that is missing from the answer reads as 0 and so shows
// the offline picture.
int StatusPicture(qint32 onlineStatus)
{
    return onlineStatus == kOnline ? kOnlinePicture : kOfflinePicture;
}

// A separator carries no data and gives an empty key, which matches no command.
QString Key(const QAction* item)
{
    return item->data().toString();
}

}  // namespace

// What the engine gave for one position of the collection.
struct frmAddressBook::UserRow {
    // Takes the map of property names and values, whether it came from one GetAll answer or was
    // put together value by value. A name missing from the map leaves an empty text or 0.
    void Read(const QVariantMap& values)
    {
        delivered = true;
        FirstName = values.value(QStringLiteral("FirstName")).toString();
        LastName = values.value(QStringLiteral("LastName")).toString();
        BusinessPhone = values.value(QStringLiteral("BusinessPhone")).toString();
        EMail1 = values.value(QStringLiteral("EMail1")).toString();
        UserID = values.value(QStringLiteral("UserID")).toString();
        OnlineStatus = values.value(QStringLiteral("OnlineStatus")).toInt();
    }

    // While this is false the user still takes up a row, an empty one, so that row r stays the
    // engine's position r.
    bool delivered = false;
    // The bus error of a call for this user that failed or timed out; empty
    // when the engine answered (also when it had no user to give).
    QString failure;
    QString FirstName;
    QString LastName;
    QString BusinessPhone;
    QString EMail1;
    QString UserID;
    qint32 OnlineStatus = 0;
};

namespace {

// Users read in one go: every request of a batch is on its way before the
// first answer is awaited.
constexpr int kBatch = 256;

}  // namespace

// Reads positions first to last, both included, in three passes: ask for all user objects, collect
// their paths and ask each for its properties, then collect the properties. With 256 users the
// waiting is thus shared instead of being paid per user. The vectors run in step: entry i of each
// belongs to position first + i.
template <class Collection>
std::vector<frmAddressBook::UserRow> frmAddressBook::ReadUsers(const engine::EngineRef<Collection>& collection,
                                                               int first, int last)
{
    // The answers are awaited without running other events: nothing else
    // can change the list or take the page away meanwhile.
    auto* proxy = collection.Proxy();
    std::vector<QDBusPendingReply<QDBusObjectPath>> handed;
    for (int position = first; position <= last; ++position) {
        handed.push_back(proxy->GetUser(position));
    }
    std::vector<engine::EngineRef<corvexapi::IUserData>> users;
    std::vector<UserRow> rows(handed.size());
    for (std::size_t i = 0; i < handed.size(); ++i) {
        auto& reply = handed[i];
        reply.waitForFinished();
        if (reply.isError()) {
            rows[i].failure = reply.error().name() + QLatin1String(": ") + reply.error().message();
            // An empty reference holds the place, so that users[i] still belongs to rows[i].
            users.emplace_back();
            continue;
        }
        users.push_back(collection.template AdoptSibling<corvexapi::IUserData>(reply.value().path()));
    }
    std::vector<QDBusPendingCall> reads;
    for (const auto& user : users) {
        if (!user) {
            // A finished dummy call keeps reads[i] in step with users[i]; the last pass skips it
            // because the user is empty.
            reads.push_back(QDBusPendingCall::fromCompletedCall(QDBusMessage()));
            continue;
        }
        const auto* userProxy = user.Proxy();
        // GetAll of the standard Properties interface brings the six values in one round trip. The
        // message is built by hand so that it can be sent without waiting for its answer.
        QDBusMessage getAll = QDBusMessage::createMethodCall(userProxy->service(), userProxy->path(),
                                                             QStringLiteral("org.freedesktop.DBus.Properties"),
                                                             QStringLiteral("GetAll"));
        // GetAll wants the name of the interface whose properties it shall return.
        getAll << QString::fromLatin1(corvexapi::IUserData::staticInterfaceName());
        reads.push_back(userProxy->connection().asyncCall(getAll, userProxy->timeout()));
    }
    for (std::size_t i = 0; i < users.size(); ++i) {
        if (!users[i]) {
            continue;
        }
        // Waiting in order costs nothing extra: the calls are all on their way, and one that has
        // finished returns here at once.
        reads[i].waitForFinished();
        const QList<QVariant> answer = reads[i].reply().arguments();
        if (!reads[i].isError() && !answer.isEmpty()) {
            // The answer's one argument is still in D-Bus form; the cast unpacks it into a map
            // from names to values.
            rows[i].Read(qdbus_cast<QVariantMap>(answer.first()));
            continue;
        }
        // A user whose values cannot all be read at once is read value by value.
        QVariantMap values;
        // The names must be the ones Read looks up. OnlineStatus is added apart because it is a
        // number, not a text.
        for (const char* name : {"FirstName", "LastName", "BusinessPhone", "EMail1", "UserID"}) {
            values.insert(QLatin1String(name), users[i].Property<QString>(name));
        }
        values.insert(QStringLiteral("OnlineStatus"), users[i].Property<qint32>("OnlineStatus"));
        rows[i].Read(values);
    }
    return rows;
}

// Builds the table and the context menu. The order of the columns must match the col constants,
// which count from 1: the methods below write and read cells by those numbers, not by the column
// keys.
frmAddressBook::frmAddressBook(frmViewMessage* pane, QWidget* parent) : QWidget(parent), m_ViewMessage(pane)
{
    setObjectName(QStringLiteral("frmAddressBook"));
    commpages::PaintWhite(*this);

    ctrlView = new QTableWidget(this);
    ctrlView->setObjectName(QStringLiteral("ctrlView"));
    commpages::InitGrid(*ctrlView, QAbstractItemView::SingleSelection,
                        {{"Type", "", 26, true},
                         {"FirstName", "First Name", 180, true},
                         {"LastName", "Last Name", 180, true},
                         {"BusinessPhone", "Business Phone", 140, true},
                         {"Email", "e-mail", 180, true},
                         {"UserID", "UserID", 100, false},
                         {"Index", "Index", 100, false}},
                        kHeaderPicture);
    // Installed after the table exists, because eventFilter uses ctrlView with every event. Focus
    // events reach the table itself, mouse events its viewport, so both are watched.
    ctrlView->installEventFilter(this);
    ctrlView->viewport()->installEventFilter(this);
    // The signal counts rows from 0 and gives -1 for none; with 1 added, RowChanged gets 0 for
    // none.
    connect(ctrlView, &QTableWidget::currentCellChanged, this, [this](int row) { RowChanged(row + 1); });

    m_PopupMenu = new QMenu(this);
    m_PopupMenu->setObjectName(QStringLiteral("MainAddressBookMenu"));
    QPalette menu = m_PopupMenu->palette();
    menu.setColor(QPalette::Window, Qt::white);
    m_PopupMenu->setPalette(menu);
    // Each pair is a caption and a key. The key travels in the action's data and is what MenuClick
    // and ShowMenu compare, so a caption can change without touching them.
    for (const auto& [caption, key] : {std::pair{"Call", "Call"}, std::pair{"Send Message", "SendMessage"},
                                       std::pair{"-", ""}, std::pair{"Send e-mail", "SendEmail"}}) {
        if (QLatin1String(caption) == QLatin1String("-")) {
            m_PopupMenu->addSeparator();
            continue;
        }
        QAction* item = m_PopupMenu->addAction(QString::fromLatin1(caption));
        item->setData(QString::fromLatin1(key));
    }
    // A command may open a box with a loop of its own: it runs once the
    // menu's click is done with.
    connect(m_PopupMenu, &QMenu::triggered, this, [this](QAction* item) { MenuClick(Key(item)); },
            Qt::QueuedConnection);
}

frmAddressBook::~frmAddressBook() = default;

void frmAddressBook::FillForPublicAddressBook(const engine::EngineRef<corvexapi::ICorvex>& corvex)
{
    // The address book is fetched from the root object for each fill, so no reference to it is
    // kept in the page.
    FillForPublicAddressBook(corvex.Object<corvexapi::IPublicAddressBook>(&corvexapi::ICorvex::PublicAddressBook));
}

void frmAddressBook::FillForPublicAddressBook(const engine::EngineRef<corvexapi::IPublicAddressBook>& vAddressBook)
{
    Fill(vAddressBook);
}

void frmAddressBook::FillForDepartment(const engine::EngineRef<corvexapi::IDepartment>& vDepartment)
{
    // Kept after the fill because UserAt and UpdateOnlineStatus need the department again to look
    // up a row's user or to refill the list.
    m_Department = vDepartment;
    Fill(vDepartment);
}

// Common to both kinds of collection, which need a Count property and a GetUser method by
// position. It clears the pane, reads all users into memory, and only then changes the table. An
// empty collection clears the pane but leaves the rows as they were.
template <class Collection>
void frmAddressBook::Fill(const engine::EngineRef<Collection>& collection)
{
    // Override cursors are stacked, so this one needs exactly one restore.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_ViewMessage) {
        m_ViewMessage->Clear();
    }
    // The users are read first and written in one go; the guard stays for a
    // page that goes while it is filled.
    const QPointer<frmAddressBook> self(this);
    std::vector<UserRow> rows;
    std::ptrdiff_t failed = 0;
    if (collection) {
        const qint32 count = collection.template Property<qint32>("Count");
        // The count comes from the engine, so the reservation is bounded: a negative count
        // reserves nothing and a huge one at most 1,048,576 rows. The bound affects the
        // reservation alone, not how many users are read.
        rows.reserve(static_cast<std::size_t>(std::clamp(count, 0, 1 << 20)));
        // A count past what the engine delivers ends in empty rows, cut short
        // once the engine has delivered nothing for a while; users whose calls
        // failed or timed out count as not delivered.
        int missing = 0;
        // Positions start at 1. A count of 600 gives the batches 1 to 256, 257 to 512 and 513 to
        // 600.
        for (int first = 1; first <= count && missing < PageDocument::kMissingInARow; first += kBatch) {
            std::vector<UserRow> batch = ReadUsers(collection, first, std::min(count, first + kBatch - 1));
            for (UserRow& row : batch) {
                // A batch is asked for as a whole, so the limit may be reached in its middle; the
                // rest of it is then dropped.
                if (missing >= PageDocument::kMissingInARow) {
                    break;
                }
                // One delivered user starts the count again, so gaps shorter than the limit do not
                // end the list.
                missing = row.delivered ? 0 : missing + 1;
                rows.push_back(std::move(row));
            }
        }
        // Counts calls that failed, not positions for which the engine answered without a user;
        // only the former make the list incomplete.
        const auto unread = [](const UserRow& row) { return !row.failure.isEmpty(); };
        failed = std::count_if(rows.begin(), rows.end(), unread);
        if (failed > 0) {
            const auto first = std::find_if(rows.begin(), rows.end(), unread);
            qCWarning(lcAddressBook).noquote() << failed << "users of" << count << "could not be read, the list has"
                                               << rows.size() << "rows; first failure:" << first->failure;
        }
    }
    // Comes before the test of the page, so that the cursor is given back even when the page is
    // gone.
    QGuiApplication::restoreOverrideCursor();
    if (!self) {
        return;
    }
    if (collection) {
        WriteRows(rows);
    }
    if (failed > 0) {
        // Reported after WriteRows, so the users that were delivered are already in the table.
        MainModule::ReportEngineFailure(
            QStringLiteral("The address book list is incomplete: the Orvane engine did not deliver every user."));
    }
    ctrlView->viewport()->repaint();
}

// Replaces all rows. Row r + 1 of the page shows rows[r], and the table takes ownership of every
// item set here.
void frmAddressBook::WriteRows(const std::vector<UserRow>& rows)
{
    ctrlView->setUpdatesEnabled(false);
    {
        // The rows go, and with them the row last shown: the pane is empty
        // after a fill, so the first row chosen after it shows its user, the
        // one shown before the fill too.
        const QSignalBlocker quiet(ctrlView);
        // With the table's signals blocked, RowChanged is not told that the rows went, so the
        // remembered row is reset by hand.
        m_CurRow = 0;
        // Going through 0 discards the old cells. Setting the new count directly would keep them,
        // and a user not delivered would show the values of the row's former user.
        ctrlView->setRowCount(0);
        ctrlView->setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const UserRow& row = rows[static_cast<std::size_t>(r)];
            if (!row.delivered) {
                // The cells stay unset, so Index reads as 0 and GetUser gives no user for this
                // row.
                continue;
            }
            ctrlView->setItem(r, colFirstName - 1, new QTableWidgetItem(row.FirstName));
            ctrlView->setItem(r, colLastName - 1, new QTableWidgetItem(row.LastName));
            ctrlView->setItem(r, colBusinessPhone - 1, new QTableWidgetItem(row.BusinessPhone));
            ctrlView->setItem(r, colEmail - 1, new QTableWidgetItem(row.EMail1));
            ctrlView->setItem(r, colUserID - 1, new QTableWidgetItem(row.UserID));
            ctrlView->setItem(r, colIndex - 1, new QTableWidgetItem(QString::number(r + 1)));
            ctrlView->setItem(r, colType - 1, commpages::IconCell(StatusPicture(row.OnlineStatus)));
        }
    }
    ctrlView->setUpdatesEnabled(true);
}

// Either refills the whole list or changes one user's picture. For one user the row is found by
// its UserID cell and only its icon is replaced, so the selection and the pane stay as they are.
void frmAddressBook::UpdateOnlineStatus(bool vSingleUser, const QString& vUserID)
{
    if (!vSingleUser) {
        // Every page other than the department's refills from the public address book.
        if (MainModule::g_CurrentPage == MainModule::sotDepartment) {
            FillForDepartment(m_Department);
        } else {
            FillForPublicAddressBook(MainModule::RootObject());
        }
        return;
    }
    for (int row = 1; row <= ctrlView->rowCount(); ++row) {
        if (CellText(*ctrlView, row, colUserID) != vUserID) {
            continue;
        }
        // The position is taken from the row and the status is then asked for anew; the status
        // shown before plays no part.
        const qint32 index = CellNumber(*ctrlView, row, colIndex);
        engine::EngineRef<corvexapi::IUserData> user;
        if (MainModule::g_CurrentPage == MainModule::sotPublicAddressBook) {
            user = UserAt(index);
        } else if (m_Department) {
            user = m_Department.Object<corvexapi::IUserData>(&corvexapi::IDepartment::GetUser, index);
        }
        const QPointer<frmAddressBook> self(this);
        const qint32 status = user ? user.Property<qint32>("OnlineStatus") : 0;
        // The list may have been filled again while the engine answered.
        if (self && user && row <= ctrlView->rowCount() && CellText(*ctrlView, row, colUserID) == vUserID) {
            // A row whose user was not delivered has no icon cell to change.
            if (QTableWidgetItem* cell = ctrlView->item(row - 1, colType - 1)) {
                commpages::SetPicture(*cell, StatusPicture(status));
            }
        }
        // The search ends with the first row of that UserID, whether or not its picture could be
        // changed.
        return;
    }
}

// Finds the user at an engine position in the collection of the current page. The same position
// means different users in the public book and in a department, so g_CurrentPage has to agree with
// what the list was filled from.
engine::EngineRef<corvexapi::IUserData> frmAddressBook::UserAt(qint32 index)
{
    // Positions start at 1; 0 is what CellNumber gives for a row without a user.
    if (index <= 0) {
        return {};
    }
    if (MainModule::g_CurrentPage == MainModule::sotPublicAddressBook) {
        const auto book = MainModule::RootObject().Object<corvexapi::IPublicAddressBook>(
            &corvexapi::ICorvex::PublicAddressBook);
        return book.Object<corvexapi::IUserData>(&corvexapi::IPublicAddressBook::GetUser, index);
    }
    if (MainModule::g_CurrentPage == MainModule::sotDepartment) {
        return m_Department.Object<corvexapi::IUserData>(&corvexapi::IDepartment::GetUser, index);
    }
    return {};
}

// Goes from the row to the position in its Index cell and from there to the engine. A row outside
// the table, or one without a user, gives an empty reference.
engine::EngineRef<corvexapi::IUserData> frmAddressBook::GetUser(qint32 vRow)
{
    if (vRow < 1 || vRow > ctrlView->rowCount()) {
        return {};
    }
    return UserAt(CellNumber(*ctrlView, vRow, colIndex));
}

engine::EngineRef<corvexapi::IUserData> frmAddressBook::GetSelectedUser()
{
    const int row = commpages::CurrentRow(*ctrlView);
    return row > 0 ? GetUser(row) : engine::EngineRef<corvexapi::IUserData>();
}

// Shows the user of a newly current row in the pane. The table also reports a move to another
// column; the remembered row keeps that from asking the engine again.
void frmAddressBook::RowChanged(int row)
{
    if (row <= 0) {
        // Forgotten, so that choosing the same row again later shows its user again.
        m_CurRow = 0;
        return;
    }
    if (row == m_CurRow) {
        return;
    }
    // Noted before the engine is asked, so a further report of this row ends at the test above.
    m_CurRow = row;
    const QPointer<frmAddressBook> self(this);
    const auto user = GetUser(row);
    if (self && user && m_ViewMessage) {
        m_ViewMessage->ShowUser(user);
    }
}

void frmAddressBook::CallUser()
{
    OpenForSelectedUser(&frmMDIMain::CallUser);
}

void frmAddressBook::SendUserMessage()
{
    OpenForSelectedUser(&frmMDIMain::SendMessageToUser);
}

// Shared by calling and messaging, which differ only in the main window method given as `open`.
// The id and the full name are read from the engine at this moment, not from the cells.
void frmAddressBook::OpenForSelectedUser(void (frmMDIMain::*open)(const QString&, const QString&))
{
    const auto user = GetSelectedUser();
    if (!user) {
        MainModule::ShowPlainBox(false, QStringLiteral("Please select user."));
        return;
    }
    const QString id = user.Property<QString>("UserID");
    const QString name = user.Property<QString>("FirstName") + QLatin1Char(' ') + user.Property<QString>("LastName");
    if (frmMDIMain* main = MainModule::MainWindow()) {
        (main->*open)(id, name);
    }
}

void frmAddressBook::SendUserEMail()
{
    const auto user = GetSelectedUser();
    const QUrl link = commpages::MailToUrl(user.Property<QString>("EMail1"));
    // MailToUrl gives an empty link for a text that is not a mail address, and then nothing is
    // opened. In a valid one it percent-encodes special characters but keeps the @ sign: a plus
    // sign becomes %2B.
    if (user && link.isValid() && !link.isEmpty()) {
        QDesktopServices::openUrl(link);
    }
}

// Runs the command whose key the constructor stored in the menu item; an unknown key does nothing.
void frmAddressBook::MenuClick(const QString& key)
{
    if (key == QLatin1String("Call")) {
        CallUser();
    } else if (key == QLatin1String("SendMessage")) {
        SendUserMessage();
    } else if (key == QLatin1String("SendEmail")) {
        SendUserEMail();
    }
}

// Enables the items for the current row's user and opens the menu at a screen position. The engine
// is asked before the menu is touched, so the page is tested again in between.
void frmAddressBook::ShowMenu(const QPoint& at)
{
    const QPointer<frmAddressBook> self(this);
    const auto user = GetSelectedUser();
    const bool mail = user && commpages::IsMailAddress(user.Property<QString>("EMail1"));
    if (!self) {
        return;
    }
    for (QAction* item : m_PopupMenu->actions()) {
        if (Key(item) == QLatin1String("SendEmail")) {
            // Only this item depends on the user's data. The other commands stay enabled and tell
            // the user themselves when no user is selected.
            item->setEnabled(mail);
        } else if (!item->isSeparator()) {
            item->setEnabled(true);
        }
    }
    // popup returns at once, unlike exec, so no event loop runs inside the event filter that
    // called this.
    m_PopupMenu->popup(at);
}

void frmAddressBook::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the table; it is fitted to the page here.
    ctrlView->setGeometry(rect());
}

// A right click is handled in two halves: the press makes the row under the pointer current, and
// the release opens the menu for that row. Both are withheld from the table.
bool frmAddressBook::eventFilter(QObject* watched, QEvent* event)
{
    if (commpages::TrackFocusAndRightPress(*ctrlView, watched, event, m_LostFocus)) {
        return true;
    }
    if (watched == ctrlView->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // The menu is placed on the screen, so the global position is needed, not the one
            // within the viewport.
            ShowMenu(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
