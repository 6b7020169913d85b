#pragma once

#include <QAbstractItemView>
#include <QEvent>
#include <QIcon>
#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <initializer_list>

// What the address-book and inbox lists share: the grid's look, its columns,
// the pictures of its icon cells and the reading of its hidden cells. Rows
// are numbered from 1 as the pages count them; row r is the table's row r - 1.
namespace commpages {

struct GridColumn {
    const char* key;
    const char* header;
    int width;
    bool visible;
};

// The picture number an icon cell shows (0: none) is kept in this role.
inline constexpr int kPictureRole = Qt::UserRole;

// Sets up a list: whole-row selection as given, no grid lines, no border,
// rows of 18 pixels, "MS Sans Serif" 8.25, white, the header in the dialog
// grey, the selection kept in its colours while the list lacks the focus, and
// the columns in order (the first one an icon column without a header text).
void InitGrid(QTableWidget& grid, QAbstractItemView::SelectionMode selection, std::initializer_list<GridColumn> columns,
              int headerPicture);

// One of the pictures of the pages' image lists: 1 and 3 headers of the icon
// columns, 4 not online / missed call, 5 online / internal call, 6 user
// message. Any other number is an empty picture.
QIcon Picture(int number);

// An icon cell showing picture `number` (0: no picture).
QTableWidgetItem* IconCell(int number);
// Changes the picture of an icon cell.
void SetPicture(QTableWidgetItem& cell, int number);

// The text of row `row`'s cell in column `column` (both from 1); empty for a
// cell that was never written.
QString CellText(const QTableWidget& grid, int row, int column);
// The number in a cell, 0 when it holds none.
qint32 CellNumber(const QTableWidget& grid, int row, int column);
// The grid's current row from 1; 0 when none.
int CurrentRow(const QTableWidget& grid);

// Gives a page or pane the page white as its background.
void PaintWhite(QWidget& widget);

// What both lists do with the events of the list and of its viewport:
// `lostFocus` follows the list's focus; a press while the list lacks the
// focus gives it the focus; a right press makes the cell under the pointer
// current (its row report comes first) and repaints. True when the event was
// a right press, which the list does not see itself.
bool TrackFocusAndRightPress(QTableWidget& grid, QObject* watched, QEvent* event, bool& lostFocus);

}  // namespace commpages
