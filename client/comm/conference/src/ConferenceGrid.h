#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QTableWidget>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

namespace conference {

// The conference window's grid: one row per record, keyed columns (hidden ones
// too) added in order, cells holding a value with an optional image from the
// grid's image list, three-state check cells (0 cleared, 1 ticked, 2 the third
// state) and drop-down cells bound to a named list of (text, value) entries.
// A sort order is given once; refills keep it without sorting again. Every
// edit goes through EditCell: the owner may cancel it first and is told after
// it was made. Rows are counted from 0.
class ConferenceGrid : public QTableWidget {
    Q_OBJECT
public:
    enum class CellKind { Text, Check, DropDown };

    struct Column {
        Column(QString k, QString h, int image = -1, int w = 50, bool shown = true, CellKind cellKind = CellKind::Text,
               QString listName = QString(), bool wraps = false)
            : key(std::move(k)), header(std::move(h)), headerImage(image), width(w), visible(shown), kind(cellKind),
              list(std::move(listName)), wordBreak(wraps)
        {
        }
        QString key;
        QString header;
        int headerImage = -1;
        int width = 50;
        bool visible = true;
        CellKind kind = CellKind::Text;
        // The drop-down list of a DropDown column.
        QString list;
        // Text that wraps at the column's width instead of ending in an ellipsis.
        bool wordBreak = false;
    };
    using ListEntries = std::vector<std::pair<QString, int>>;

    explicit ConferenceGrid(QWidget* parent = nullptr);

    void SetImages(QList<QPixmap> images) { m_Images = std::move(images); }
    int ImageCount() const { return static_cast<int>(m_Images.size()); }
    void AddList(const QString& name, ListEntries entries);
    const ListEntries& List(const QString& name) const;
    void AddColumn(const Column& column);
    int ColIndex(const QString& key) const;
    const Column& ColumnOf(int col) const { return m_Columns.at(static_cast<std::size_t>(col)); }

    void RemoveRows() { setRowCount(0); }
    // The redraw switch: while off, changes are not painted.
    void SetRedraw(bool redraw) { setUpdatesEnabled(redraw); }

    void SetCellValue(int row, const QString& key, const QVariant& value);
    QVariant CellValue(int row, const QString& key) const;
    QString CellText(int row, const QString& key) const;
    void SetCellImage(int row, const QString& key, int image);
    // The image index of a cell; -1 for none.
    int CellImage(int row, const QString& key) const;
    // What the cell sorts by in place of its text (a date as a number).
    void SetCellSortKey(int row, const QString& key, const QVariant& sortKey);
    void SetCellColour(int row, const QString& key, const QColor& colour);
    void SetCellFont(int row, const QString& key, const QFont& font);

    bool HasSortOrder() const { return m_SortColumn >= 0; }
    int SortColumn() const { return m_SortColumn; }
    Qt::SortOrder SortOrder() const { return m_SortOrder; }
    void SortBy(const QString& key, Qt::SortOrder order);

    // The edit path of the user's clicks and choices: asks BeforeEdit (true
    // cancels), then writes the value and calls AfterCommitEdit. False when
    // cancelled or the cell cannot be edited.
    bool EditCell(int row, const QString& key, const QVariant& value);
    std::function<bool(int row, const QString& key)> BeforeEdit;
    std::function<void(int row, const QString& key)> AfterCommitEdit;

    // The lost-focus flag of the window: set on losing the focus, cleared on
    // getting it.
    bool LostFocus() const { return m_LostFocus; }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QTableWidgetItem* Item(int row, const QString& key);
    const QTableWidgetItem* Item(int row, const QString& key) const;
    void CellClicked(int row, int col);

    std::vector<Column> m_Columns;
    std::vector<std::pair<QString, ListEntries>> m_Lists;
    QList<QPixmap> m_Images;
    int m_SortColumn = -1;
    Qt::SortOrder m_SortOrder = Qt::AscendingOrder;
    bool m_LostFocus = false;
};

}  // namespace conference
