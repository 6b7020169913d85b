/*
 * Shows the engine's inbox in one table that serves three pages: the whole inbox, missed calls and
 * call history. A fill reads every item, rebuilds the rows only when they no longer match, and
 * then hides the rows whose item type does not belong to the current page. Since the user can sort
 * the list, a row's number says nothing about its item: the hidden Index column holds the engine
 * position and MessageID the id. Choosing a row fetches the message by that position, shows its
 * card in the pane and marks it as read.
 */
#include "orvane/commpages/frmInbox.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <limits>

#include "PageGrid.h"
#include "orvane/commpages/AutomationDate.h"
#include "orvane/commpages/frmViewMessage.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/PageFacts.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/frmMDIMain.h"

using commpages::CellNumber;
using commpages::CellText;

namespace {

constexpr int kHeaderPicture = 1;
constexpr int kMissedCallPicture = 4;
constexpr int kInternalCallPicture = 5;
constexpr int kUserMessagePicture = 6;
// The item type of a row is kept in its icon cell; a row without an item
// has none.
constexpr int kItemTypeRole = Qt::UserRole + 1;
// Belongs to no page in ShownOnPage, so rows with this type are hidden everywhere.
constexpr qint32 kNoItem = -1;

// Groups the types as ShownOnPage does: type 5 gets the missed call picture, 9 the internal call
// and 11 the user message. Any other type gets 0, no picture.
int ItemPicture(qint32 type)
{
    if (type >= 4 && type <= 7) {
        return kMissedCallPicture;
    }
    if (type == 8 || type == 9) {
        return kInternalCallPicture;
    }
    return type == 11 ? kUserMessagePicture : 0;
}

// The Received cell: the date in its text, sorted by its value; a date that
// is not one sorts before every other.
class DateCell : public QTableWidgetItem {
public:
    explicit DateCell(double date)
        : QTableWidgetItem(commpages::FormatAutomationDate(date, commpages::DateStyle::Padded)),
          m_Key(commpages::FromAutomationDate(date) ? date : -std::numeric_limits<double>::infinity())
    {
    }
    // Compares the numbers, because the text of a date does not sort in order of time. Two cells
    // without a valid date both hold minus infinity and count as equal; a cell of another class is
    // compared in the usual way.
    bool operator<(const QTableWidgetItem& other) const override
    {
        const auto* date = dynamic_cast<const DateCell*>(&other);
        return date != nullptr ? m_Key < date->m_Key : QTableWidgetItem::operator<(other);
    }

private:
    double m_Key;
};

// The VB shift state of a key event: 1 Shift, 2 Ctrl, 4 Alt.
int ShiftState(const QKeyEvent& key)
{
    // The values add up: Shift and Ctrl together give 3, and 0 means that none of the three is
    // held.
    int state = 0;
    if (key.modifiers() & Qt::ShiftModifier) {
        state |= 1;
    }
    if (key.modifiers() & Qt::ControlModifier) {
        state |= 2;
    }
    if (key.modifiers() & Qt::AltModifier) {
        state |= 4;
    }
    return state;
}

}  // namespace

// What the engine gave for one position of the inbox.
struct frmInbox::Item {
    // While false the other fields keep their defaults; the item still takes its place, so items[p
    // - 1] is the engine's position p.
    bool delivered = false;
    qint32 MessageID = 0;
    qint32 ItemType = 0;
    QString From;
    QString Subject;
    double Received = 0;
    QString FromID;
};

// Sets up the table with sorting by header clicks. The columns must stand in the order of the col
// constants, which count from 1, since cells are written and read by those numbers.
frmInbox::frmInbox(frmViewMessage* pane, QWidget* parent) : QWidget(parent), m_ViewMessage(pane)
{
    setObjectName(QStringLiteral("frmInbox"));
    commpages::PaintWhite(*this);

    ctrlView = new QTableWidget(this);
    ctrlView->setObjectName(QStringLiteral("ctrlView"));
    ctrlView->move(0, 0);
    commpages::InitGrid(*ctrlView, QAbstractItemView::ExtendedSelection,
                        {{"Type", "", 26, true},
                         {"From", "From", 200, true},
                         {"Subject", "Subject", 300, true},
                         {"Received", "Received", 120, true},
                         {"MessageID", "MessageID", 50, false},
                         {"UserID", "UserID", 50, false},
                         {"Index", "Index", 100, false}},
                        kHeaderPicture);
    // The date column is at least as wide as a date in the grid's font, so
    // that AM and PM both show.
    const QFontMetrics metrics(ctrlView->font());
    // Room for the space the style leaves on both sides of a cell's text. With a metric of 2 this
    // is 2 * 3 = 6; a text 125 wide then needs 125 + 6 + 2 = 133, more than the 120 set above.
    const int margins = 2 * (ctrlView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ctrlView) + 1);
    const int dateWidth = std::max(metrics.horizontalAdvance(QStringLiteral("00/00/0000 00:00 AM")),
                                   metrics.horizontalAdvance(QStringLiteral("00/00/0000 00:00 PM"))) +
                          margins + 2;
    ctrlView->setColumnWidth(colReceived - 1, std::max(ctrlView->columnWidth(colReceived - 1), dateWidth));
    ctrlView->horizontalHeader()->setSortIndicatorShown(true);
    // Clicks are handled below instead of through the table's own sorting, which would move rows
    // while a fill is still writing their cells.
    ctrlView->horizontalHeader()->setSectionsClickable(true);
    // The first fill sorts Received descending, so a first click there gives ascending. A click on
    // Subject then starts ascending, and a second one turns it to descending.
    connect(ctrlView->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The user's own order: a second click on the same column turns it.
        m_SortOrder = section + 1 == m_SortColumn && m_SortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                         : Qt::AscendingOrder;
        m_SortColumn = section + 1;
        Sort();
    });
    ctrlView->installEventFilter(this);
    ctrlView->viewport()->installEventFilter(this);
    // The signal gives -1 when no cell is current, which arrives as 0.
    connect(ctrlView, &QTableWidget::currentCellChanged, this, [this](int row) { RowChanged(row + 1); });
}

frmInbox::~frmInbox() = default;

// Decides which item types a page lists. Type 8 shows in the inbox and the call history but not
// among the missed calls; type 11 shows in the inbox alone. A page that is none of the three shows
// nothing.
bool frmInbox::ShownOnPage(qint32 itemType, qint32 page)
{
    const bool missed = itemType >= 4 && itemType <= 7;
    const bool call = itemType == 8 || itemType == 9;
    switch (page) {
        case MainModule::sotInbox:
            return missed || call || itemType == 11;
        case MainModule::sotMissedCalls:
            return missed;
        case MainModule::sotCallHistory:
            return call;
        default:
            return false;
    }
}

// Fetched from the root object at each use; the page keeps no inbox reference between calls.
engine::EngineRef<corvexapi::IInbox> frmInbox::RootInbox() const
{
    return MainModule::RootObject().Object<corvexapi::IInbox>(&corvexapi::ICorvex::Inbox);
}

void frmInbox::FillForInbox(const engine::EngineRef<corvexapi::ICorvex>& corvex)
{
    FillForInbox(corvex.Object<corvexapi::IInbox>(&corvexapi::ICorvex::Inbox));
}

// Reads all items, compares them with the rows and rebuilds only on a difference, so an unchanged
// inbox keeps its selection, order and card. It also serves a change between the three pages,
// where often just the visibility has to change.
void frmInbox::FillForInbox(const engine::EngineRef<corvexapi::IInbox>& vInbox)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The items are read first and the list changed in one go; the guard
    // stays for a page that goes while it is filled.
    const QPointer<frmInbox> self(this);
    std::vector<Item> items;
    if (vInbox) {
        const qint32 count = vInbox.Property<qint32>("Count");
        PageDocument::ForEachPosition(count, [&](int position) {
            Item item;
            const auto message = vInbox.Object<corvexapi::IInboxMessage>(&corvexapi::IInbox::GetMessage, position);
            if (message) {
                item.delivered = true;
                item.MessageID = message.Property<qint32>("MessageID");
                item.ItemType = message.Property<qint32>("ItemType");
                item.From = message.Property<QString>("From");
                item.Subject = message.Property<QString>("Subject");
                item.Received = message.Property<double>("Received");
                item.FromID = message.Property<QString>("FromID");
            }
            // An item that was not delivered is added too, so that later items keep their
            // positions.
            items.push_back(item);
            // Tells ForEachPosition whether this position had an item.
            return item.delivered;
        });
    }
    // Done before the page is tested, so the cursor is given back even when the page is gone.
    QGuiApplication::restoreOverrideCursor();
    // Without an inbox the old rows stay and are only painted again; without the page nothing of
    // it may be touched.
    if (!self || !vInbox) {
        if (self) {
            ctrlView->viewport()->repaint();
        }
        return;
    }
    ctrlView->setUpdatesEnabled(false);
    // The rows stay only while every row's position still holds the item it
    // was built from: with an equal count, other items at those positions
    // would give the wrong card, read mark and sender.
    bool same = static_cast<int>(items.size()) == ctrlView->rowCount();
    for (int row = 1; same && row <= ctrlView->rowCount(); ++row) {
        // The item is looked up by the row's stored position, not its row number, because sorting
        // moves rows away from their positions.
        const qint32 index = CellNumber(*ctrlView, row, colIndex);
        // An empty Index cell marks a row that was built without an item.
        const bool hadItem = !CellText(*ctrlView, row, colIndex).isEmpty();
        const Item* item = index >= 1 && index <= static_cast<int>(items.size())
                               ? &items[static_cast<std::size_t>(index - 1)]
                               : nullptr;
        const bool hasItem = item != nullptr && item->delivered;
        const QTableWidgetItem* type = ctrlView->item(row - 1, colType - 1);
        // A row matches when both sides lack an item, or when id and type agree. If message 42 at
        // position 3 gave way to 43 with the count unchanged, the ids differ and the rows are
        // rebuilt. A changed subject alone does not count.
        same = hadItem == hasItem && (!hasItem || (CellNumber(*ctrlView, row, colMessageID) == item->MessageID &&
                                                   type != nullptr && type->data(kItemTypeRole).toInt() == item->ItemType));
    }
    if (!same) {
        BuildInboxRows(items);
    }
    // No column has been chosen before the first fill; the list then starts with the latest items
    // on top. Sort also sets the visibility, so just one of the two is needed.
    if (m_SortColumn < 0) {
        m_SortColumn = colReceived;
        m_SortOrder = Qt::DescendingOrder;
        Sort();
    } else {
        ApplyVisibility();
    }
    ctrlView->setUpdatesEnabled(true);
    ctrlView->viewport()->repaint();
}

// Writes one row per item in engine order and clears the pane, whose card may belong to a row that
// goes. Sorting and hiding are left to the caller.
void frmInbox::BuildInboxRows(const std::vector<Item>& items)
{
    if (m_ViewMessage) {
        m_ViewMessage->Clear();
    }
    // Removing and adding rows could report a new current row, and RowChanged would then read
    // half-written cells.
    const QSignalBlocker quiet(ctrlView);
    ctrlView->setRowCount(0);
    ctrlView->setRowCount(static_cast<int>(items.size()));
    for (int r = 0; r < static_cast<int>(items.size()); ++r) {
        const Item& item = items[static_cast<std::size_t>(r)];
        QTableWidgetItem* type = commpages::IconCell(item.delivered ? ItemPicture(item.ItemType) : 0);
        // Kept in a cell rather than in a list beside the table, so that it moves with its row
        // when the rows are sorted.
        type->setData(kItemTypeRole, item.delivered ? item.ItemType : kNoItem);
        ctrlView->setItem(r, colType - 1, type);
        if (!item.delivered) {
            // Such a row has its icon cell only. Its Index reads as 0, so choosing it asks the
            // engine for nothing.
            continue;
        }
        ctrlView->setItem(r, colSubject - 1, new QTableWidgetItem(item.Subject));
        ctrlView->setItem(r, colFrom - 1, new QTableWidgetItem(item.From));
        ctrlView->setItem(r, colReceived - 1, new DateCell(item.Received));
        ctrlView->setItem(r, colMessageID - 1, new QTableWidgetItem(QString::number(item.MessageID)));
        ctrlView->setItem(r, colUserID - 1, new QTableWidgetItem(item.FromID));
        // The engine's position at the time of the fill. After a sort the first row may well hold
        // 7 here.
        ctrlView->setItem(r, colIndex - 1, new QTableWidgetItem(QString::number(r + 1)));
    }
}

// Hides rows instead of removing them, so going from the inbox to the missed calls needs no
// rebuild. It uses the type kept in the icon cell; a row without that cell counts as having no
// item.
void frmInbox::ApplyVisibility()
{
    for (int r = 0; r < ctrlView->rowCount(); ++r) {
        const QTableWidgetItem* type = ctrlView->item(r, colType - 1);
        const qint32 itemType = type != nullptr ? type->data(kItemTypeRole).toInt() : kNoItem;
        ctrlView->setRowHidden(r, !ShownOnPage(itemType, MainModule::g_CurrentPage));
    }
}

void frmInbox::Sort()
{
    // The column counts from 1; a smaller value means that no order has been chosen yet.
    if (m_SortColumn >= 1) {
        ctrlView->sortItems(m_SortColumn - 1, m_SortOrder);
        ctrlView->horizontalHeader()->setSortIndicator(m_SortColumn - 1, m_SortOrder);
    }
    // Hidden rows are the list's rows, not its items: they follow the sort.
    ApplyVisibility();
}

// Shows the card of a newly current row and marks its message as read. A move within the same row
// is ignored, and so is a row without an item.
void frmInbox::RowChanged(int row)
{
    if (row <= 0) {
        m_CurRow = 0;
        return;
    }
    if (row == m_CurRow) {
        return;
    }
    // Noted before the engine is asked, so a further report of this row ends at the test above.
    m_CurRow = row;
    if (m_IsShiftDown) {
        // No card while the user extends the selection.
        if (m_ViewMessage) {
            m_ViewMessage->Clear();
        }
        return;
    }
    const qint32 index = CellNumber(*ctrlView, row, colIndex);
    if (index <= 0) {
        return;
    }
    const QPointer<frmInbox> self(this);
    const auto message = RootInbox().Object<corvexapi::IInboxMessage>(&corvexapi::IInbox::GetMessage, index);
    // The page may have gone, or the item may no longer exist, by the time the engine has
    // answered.
    if (!self || !message) {
        return;
    }
    if (m_ViewMessage) {
        m_ViewMessage->ShowInboxMessage(message);
    }
    // Only an unread message is written to, which spares the engine a write each time a read one
    // is chosen.
    if (!message.Property<bool>("IsRead")) {
        // A failed write is the engine's to report; the card stays.
        message.PostProperty("IsRead", true);
    }
}

// Deletes the selected messages in two steps: first their ids are collected, then the engine is
// called. Ids are used because a deletion can shift the positions of the items behind it, while
// each id still names its message.
void frmInbox::DeleteItems()
{
    const QPointer<frmInbox> self(this);
    QList<qint32> ids;
    for (int row = 1; row <= ctrlView->rowCount(); ++row) {
        const QTableWidgetItem* from = ctrlView->item(row - 1, colFrom - 1);
        // Rows are selected as a whole, so the From cell speaks for its row. Rows without an item
        // have no such cell and are passed over.
        if (from != nullptr && from->isSelected() && !CellText(*ctrlView, row, colMessageID).isEmpty()) {
            ids.append(CellNumber(*ctrlView, row, colMessageID));
        }
    }
    const auto inbox = RootInbox();
    for (const qint32 id : ids) {
        // A deletion the engine refuses leaves the item in its place.
        inbox.Call(&corvexapi::IInbox::DeleteMessage, id);
        // The page may go during any of the calls, so it is tested after each one, before the fill
        // below uses it.
        if (!self) {
            return;
        }
    }
    FillForInbox(inbox);
    if (self) {
        // A fill after the first sets only the visibility, and rebuilt rows stand in engine order;
        // this brings back the chosen column and direction.
        Sort();
    }
}

// Gives the sender of the current row's message, asked from the engine. When it returns false,
// both arguments are left as they were.
bool frmInbox::GetSelectedUser(QString& vUserID, QString& vName)
{
    const int row = commpages::CurrentRow(*ctrlView);
    if (row <= 0) {
        return false;
    }
    const qint32 index = CellNumber(*ctrlView, row, colIndex);
    if (index <= 0) {
        return false;
    }
    const auto message = RootInbox().Object<corvexapi::IInboxMessage>(&corvexapi::IInbox::GetMessage, index);
    if (!message) {
        return false;
    }
    vUserID = message.Property<QString>("FromID");
    vName = message.Property<QString>("From");
    return true;
}

void frmInbox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The table has no layout and is fitted to the page here.
    ctrlView->setGeometry(rect());
}

// Sees the events before the table does. That order matters for keys: with Shift and Down the flag
// is set first, and the row change that the table then makes finds it.
bool frmInbox::eventFilter(QObject* watched, QEvent* event)
{
    if (commpages::TrackFocusAndRightPress(*ctrlView, watched, event, m_LostFocus)) {
        return true;
    }
    if (watched == ctrlView) {
        switch (event->type()) {
            case QEvent::KeyPress: {
                const auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() == Qt::Key_Delete) {
                    if (frmMDIMain* main = MainModule::MainWindow()) {
                        // After this key is done with: the question runs a loop of its own.
                        QMetaObject::invokeMethod(main, &frmMDIMain::mnuInboxDelete_Click, Qt::QueuedConnection);
                    }
                    // Withheld from the table even when there is no main window to ask.
                    return true;
                }
                const int state = ShiftState(*key);
                // True for Shift alone or Ctrl alone. Both together give 3 and do not set the
                // flag, but one that is already set stays.
                if (state == 1 || state == 2) {
                    m_IsShiftDown = true;
                }
                break;
            }
            case QEvent::KeyRelease:
                // The flag falls only when no modifier is left: letting go of Shift while Ctrl is
                // still held keeps it.
                if (ShiftState(*static_cast<QKeyEvent*>(event)) == 0) {
                    m_IsShiftDown = false;
                }
                break;
            default:
                break;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched != ctrlView->viewport()) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        frmMDIMain* main = MainModule::MainWindow();
        // The press before this release has already made the row under the pointer current, so the
        // menu's commands apply to it. The menu belongs to the main window; without one the
        // release goes on to the table.
        if (mouse->button() == Qt::RightButton && main != nullptr) {
            const MainModule::CommandFlags& call = MainModule::CommandState[MainModule::cmdCall];
            // The call command's state is copied into the menu each time just before it opens, so
            // the item follows the current state.
            main->mnuInboxCall->setVisible(call.Visible);
            main->mnuInboxCall->setEnabled(call.Enabled);
            main->mnuInboxFormMenu->popup(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
