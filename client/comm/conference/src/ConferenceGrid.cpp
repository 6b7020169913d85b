/*
 * A table whose cells are addressed by row number and column key and carry a raw value beside the
 * text shown. Columns and named lists are registered first; the cell setters then find or create
 * the item through Item and turn the value into text or a tick according to the column's kind.
 * User changes from a drop-down editor or a click on a check cell both end in EditCell, which asks
 * BeforeEdit, writes through SetCellValue and reports to AfterCommitEdit. Calling SetCellValue
 * directly skips both callbacks, so the owner can refresh cells without setting off its own edit
 * handling.
 */
#include "ConferenceGrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyledItemDelegate>

namespace conference {

namespace {

// The raw value lives beside the display text, so a drop-down can show "64 Kbit/s" while CellValue
// still answers 65536.
constexpr int kValueRole = Qt::UserRole;
constexpr int kSortRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

// A cell that sorts by its sort key when it has one, else by its text.
class GridItem : public QTableWidgetItem {
public:
    bool operator<(const QTableWidgetItem& other) const override
    {
        const QVariant mine = data(kSortRole);
        const QVariant theirs = other.data(kSortRole);
        // Both cells need a key; if one lacks it, the two are compared by text. Keys that cannot
        // be ordered against each other count as not less.
        if (mine.isValid() && theirs.isValid()) {
            return QVariant::compare(mine, theirs) == QPartialOrdering::Less;
        }
        return text().compare(other.text(), Qt::CaseInsensitive) < 0;
    }
};

// The editor of drop-down cells: the column's list, committed through the
// grid's edit path.
class DropDownDelegate : public QStyledItemDelegate {
public:
    explicit DropDownDelegate(ConferenceGrid& grid) : QStyledItemDelegate(&grid), m_Grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ConferenceGrid::Column& column = m_Grid.ColumnOf(index.column());
        if (column.kind != ConferenceGrid::CellKind::DropDown) {
            return QStyledItemDelegate::createEditor(parent, option, index);
        }
        auto* box = new QComboBox(parent);
        for (const auto& [text, value] : m_Grid.List(column.list)) {
            box->addItem(text, value);
        }
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // findData gives -1 for a value the list lacks; the editor then opens on the first
            // entry.
            box->setCurrentIndex(std::max(0, box->findData(index.data(kValueRole).toInt())));
        }
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // EditCell asks BeforeEdit again, so a change that was allowed when the editor opened
            // can still be cancelled at commit.
            m_Grid.EditCell(index.row(), m_Grid.ColumnOf(index.column()).key, box->currentData());
        }
    }

private:
    ConferenceGrid& m_Grid;
};

}  // namespace

ConferenceGrid::ConferenceGrid(QWidget* parent) : QTableWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    // All triggers are let through here because the edit override decides which cells open an
    // editor.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(18);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    setItemDelegate(new DropDownDelegate(*this));
    connect(this, &QTableWidget::cellClicked, this, &ConferenceGrid::CellClicked);
}

void ConferenceGrid::AddList(const QString& name, ListEntries entries)
{
    m_Lists.emplace_back(name, std::move(entries));
}

const ConferenceGrid::ListEntries& ConferenceGrid::List(const QString& name) const
{
    // Static, so the reference returned for an unknown name stays valid. A reference to a found
    // list lasts until AddList grows the vector.
    static const ListEntries none;
    for (const auto& [listName, entries] : m_Lists) {
        if (listName == name) {
            return entries;
        }
    }
    return none;
}

void ConferenceGrid::AddColumn(const Column& column)
{
    // m_Columns and the table's columns grow together, so a position in one is the same column in
    // the other; ColIndex and ColumnOf rely on that.
    m_Columns.push_back(column);
    const int col = columnCount();
    setColumnCount(col + 1);
    auto* header = new QTableWidgetItem(column.header);
    // The icon is taken now, so SetImages has to run before AddColumn; an index outside the list
    // leaves the header without a picture.
    if (column.headerImage >= 0 && column.headerImage < m_Images.size()) {
        header->setIcon(QIcon(m_Images.at(column.headerImage)));
    }
    setHorizontalHeaderItem(col, header);
    setColumnWidth(col, column.width);
    setColumnHidden(col, !column.visible);
    if (column.wordBreak) {
        setWordWrap(true);
    }
}

int ConferenceGrid::ColIndex(const QString& key) const
{
    for (std::size_t i = 0; i < m_Columns.size(); ++i) {
        if (m_Columns[i].key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QTableWidgetItem* ConferenceGrid::Item(int row, const QString& key)
{
    const int col = ColIndex(key);
    if (col < 0 || row < 0 || row >= rowCount()) {
        return nullptr;
    }
    QTableWidgetItem* cell = item(row, col);
    // Items are made on first write, as GridItem so that sort keys count. The table owns the item
    // after setItem.
    if (cell == nullptr) {
        cell = new GridItem;
        const Column& column = m_Columns[static_cast<std::size_t>(col)];
        // A check cell is not user-checkable for Qt, which leaves the toggling to CellClicked and
        // so to EditCell.
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                       (column.kind == CellKind::DropDown ? Qt::ItemIsEditable : Qt::NoItemFlags));
        if (column.wordBreak) {
            cell->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        setItem(row, col, cell);
    }
    return cell;
}

const QTableWidgetItem* ConferenceGrid::Item(int row, const QString& key) const
{
    const int col = ColIndex(key);
    // Reading creates nothing: a cell not yet written gives null, which the getters turn into an
    // empty value or -1.
    return col < 0 || row < 0 || row >= rowCount() ? nullptr : item(row, col);
}

void ConferenceGrid::SetCellValue(int row, const QString& key, const QVariant& value)
{
    QTableWidgetItem* cell = Item(row, key);
    if (cell == nullptr) {
        return;
    }
    const Column& column = m_Columns[static_cast<std::size_t>(ColIndex(key))];
    cell->setData(kValueRole, value);
    switch (column.kind) {
        case CellKind::Check: {
            const int state = value.toInt();
            cell->setData(Qt::CheckStateRole,
                          state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
            break;
        }
        case CellKind::DropDown: {
            // The number itself is the fallback: with the bandwidth list, 65536 shows as "64
            // Kbit/s", while 100000, which that list lacks, shows as "100000".
            QString text = value.toString();
            for (const auto& [entry, entryValue] : List(column.list)) {
                if (entryValue == value.toInt()) {
                    text = entry;
                }
            }
            cell->setText(text);
            break;
        }
        case CellKind::Text:
            cell->setText(value.toString());
            break;
    }
}

QVariant ConferenceGrid::CellValue(int row, const QString& key) const
{
    const QTableWidgetItem* cell = Item(row, key);
    return cell != nullptr ? cell->data(kValueRole) : QVariant();
}

QString ConferenceGrid::CellText(int row, const QString& key) const
{
    const QTableWidgetItem* cell = Item(row, key);
    return cell != nullptr ? cell->text() : QString();
}

void ConferenceGrid::SetCellImage(int row, const QString& key, int image)
{
    if (QTableWidgetItem* cell = Item(row, key)) {
        cell->setData(kImageRole, image);
        cell->setIcon(image >= 0 && image < m_Images.size() ? QIcon(m_Images.at(image)) : QIcon());
    }
}

int ConferenceGrid::CellImage(int row, const QString& key) const
{
    const QTableWidgetItem* cell = Item(row, key);
    return cell != nullptr && cell->data(kImageRole).isValid() ? cell->data(kImageRole).toInt() : -1;
}

void ConferenceGrid::SetCellSortKey(int row, const QString& key, const QVariant& sortKey)
{
    if (QTableWidgetItem* cell = Item(row, key)) {
        cell->setData(kSortRole, sortKey);
    }
}

void ConferenceGrid::SetCellColour(int row, const QString& key, const QColor& colour)
{
    if (QTableWidgetItem* cell = Item(row, key)) {
        cell->setForeground(colour);
    }
}

void ConferenceGrid::SetCellFont(int row, const QString& key, const QFont& font)
{
    if (QTableWidgetItem* cell = Item(row, key)) {
        cell->setFont(font);
    }
}

void ConferenceGrid::SortBy(const QString& key, Qt::SortOrder order)
{
    const int col = ColIndex(key);
    if (col < 0) {
        return;
    }
    // sortItems orders the rows once; sorting is not left switched on, so later writes do not move
    // rows while a refill is addressing them by number.
    m_SortColumn = col;
    m_SortOrder = order;
    horizontalHeader()->setSortIndicator(col, order);
    sortItems(col, order);
}

bool ConferenceGrid::EditCell(int row, const QString& key, const QVariant& value)
{
    const int col = ColIndex(key);
    if (col < 0 || row < 0 || row >= rowCount()) {
        return false;
    }
    if (BeforeEdit && BeforeEdit(row, key)) {
        return false;
    }
    // The value is in place before AfterCommitEdit runs, so the owner can read it back with
    // CellValue.
    SetCellValue(row, key, value);
    if (AfterCommitEdit) {
        AfterCommitEdit(row, key);
    }
    return true;
}

bool ConferenceGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Only drop-down cells have an editor; check cells change on a click.
    if (!index.isValid() || ColumnOf(index.column()).kind != CellKind::DropDown) {
        return false;
    }
    // Asked before the editor opens, so a forbidden cell does not show a list at all.
    if (BeforeEdit && BeforeEdit(index.row(), ColumnOf(index.column()).key)) {
        return false;
    }
    return QTableWidget::edit(index, trigger, event);
}

void ConferenceGrid::CellClicked(int row, int col)
{
    const Column& column = ColumnOf(col);
    if (column.kind == CellKind::Check) {
        // Ticked goes to cleared; cleared and the third state both go to ticked: 1 gives 0, while
        // 0 and 2 give 1.
        EditCell(row, column.key, CellValue(row, column.key).toInt() == 1 ? 0 : 1);
    }
}

void ConferenceGrid::focusInEvent(QFocusEvent* event)
{
    m_LostFocus = false;
    QTableWidget::focusInEvent(event);
}

void ConferenceGrid::focusOutEvent(QFocusEvent* event)
{
    m_LostFocus = true;
    QTableWidget::focusOutEvent(event);
}

}  // namespace conference
