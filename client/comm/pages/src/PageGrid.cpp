/*
 * Gives the two list pages one look and one way to address their tables: InitGrid styles a table
 * and lays out its columns, and the cell readers turn the pages' row and column numbers, counted
 * from 1, into the table's own, counted from 0. Pictures are drawn in code on first use, kept in a
 * static store and handed out as icons through IconCell and SetPicture. TrackFocusAndRightPress is
 * meant to be called from a page's event filter, with the focus flag owned by that page.
 */
#include "PageGrid.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace commpages {

namespace {

// Paints on a transparent 16 by 16 pixmap, the icon size InitGrid sets. A number without a
// drawing, such as 2, gives a null pixmap, which Picture turns into an empty icon.
QPixmap Drawn(int number)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (number) {
        case 1:  // an envelope: the inbox's icon column
        case 6:  // a user message
            painter.setPen(QColor(90, 90, 90));
            painter.setBrush(number == 6 ? QColor(255, 236, 150) : QColor(230, 230, 230));
            painter.drawRect(1, 3, 13, 10);
            painter.drawLine(1, 3, 8, 9);
            painter.drawLine(8, 9, 14, 3);
            break;
        case 3:  // a head: the address book's icon column
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(90, 90, 90));
            painter.drawEllipse(5, 1, 6, 6);
            painter.drawRoundedRect(2, 8, 12, 7, 3, 3);
            break;
        case 4:  // not online; a missed call
        case 5: {  // online; an internal call
            const QColor colour = number == 5 ? QColor(40, 170, 60) : QColor(200, 60, 50);
            painter.setPen(colour.darker(140));
            painter.setBrush(colour);
            painter.drawEllipse(3, 3, 10, 10);
            break;
        }
        default:
            return {};
    }
    return picture;
}

}  // namespace

void InitGrid(QTableWidget& grid, QAbstractItemView::SelectionMode selection, std::initializer_list<GridColumn> columns,
              int headerPicture)
{
    // Painting stays off until the last line, so the many changes below show as one.
    grid.setUpdatesEnabled(false);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(selection);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.setShowGrid(false);
    grid.setFrameShape(QFrame::NoFrame);
    grid.setWordWrap(false);
    grid.setIconSize(QSize(16, 16));
    grid.verticalHeader()->hide();
    // Fixed keeps the 18 pixels set next: neither the user nor the contents can change a row's
    // height.
    grid.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid.verticalHeader()->setDefaultSectionSize(18);
    QFont font(QStringLiteral("MS Sans Serif"));
    // setPointSize takes whole points only, so the quarter point needs the floating-point setter.
    font.setPointSizeF(8.25);
    grid.setFont(font);
    QPalette colours = grid.palette();
    colours.setColor(QPalette::Base, Qt::white);
    // The selected rows keep their colours while the list lacks the focus.
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    grid.setPalette(colours);
    grid.horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: rgb(201, 201, 201); border: 0px; "
                       "border-right: 1px solid rgb(0, 0, 255); padding: 1px 4px; }"));
    grid.horizontalHeader()->setHighlightSections(false);
    grid.horizontalHeader()->setStretchLastSection(false);

    grid.setRowCount(0);
    grid.setColumnCount(static_cast<int>(columns.size()));
    int column = 0;
    for (const GridColumn& spec : columns) {
        // The table takes ownership of the header item once it is set below.
        auto* header = new QTableWidgetItem(QString::fromLatin1(spec.header));
        header->setData(Qt::UserRole, QString::fromLatin1(spec.key));
        if (column == 0) {
            header->setIcon(Picture(headerPicture));
        }
        grid.setHorizontalHeaderItem(column, header);
        grid.setColumnWidth(column, spec.width);
        // Hidden columns still hold cells; the pages keep ids and engine positions in them and
        // read them back with CellText and CellNumber.
        grid.setColumnHidden(column, !spec.visible);
        ++column;
    }
    grid.setUpdatesEnabled(true);
}

// The array has seven places so that numbers 1 to 6 index it directly; place 0 stays unused.
QIcon Picture(int number)
{
    // Drawn once; given back with the application, before the window system goes.
    static QIcon pictures[7];
    static bool cleanupAdded = false;
    if (number < 1 || number > 6) {
        return {};
    }
    if (!cleanupAdded) {
        cleanupAdded = true;
        qAddPostRoutine([] {
            for (QIcon& picture : pictures) {
                picture = QIcon();
            }
            // Cleared so that an application object made later in the same process registers the
            // routine again.
            cleanupAdded = false;
        });
    }
    if (pictures[number].isNull()) {
        pictures[number] = QIcon(Drawn(number));
    }
    return pictures[number];
}

QTableWidgetItem* IconCell(int number)
{
    auto* cell = new QTableWidgetItem;
    SetPicture(*cell, number);
    return cell;
}

void SetPicture(QTableWidgetItem& cell, int number)
{
    // The number is stored beside the icon because an icon cannot be asked which picture it was
    // made from.
    cell.setData(kPictureRole, number);
    cell.setIcon(Picture(number));
}

QString CellText(const QTableWidget& grid, int row, int column)
{
    // The table gives null for a cell that was never set and for a position outside it, so row 0
    // reads as empty text too.
    const QTableWidgetItem* cell = grid.item(row - 1, column - 1);
    return cell != nullptr ? cell->text() : QString();
}

qint32 CellNumber(const QTableWidget& grid, int row, int column)
{
    bool ok = false;
    // Empty text, other text and a number outside 32 bits all fail the conversion and end as 0,
    // which the pages take as no position.
    const qint32 number = CellText(grid, row, column).toInt(&ok);
    return ok ? number : 0;
}

int CurrentRow(const QTableWidget& grid)
{
    // The table reports -1 for no current row, which becomes 0 here; its row 4 becomes 5.
    return grid.currentRow() + 1;
}

void PaintWhite(QWidget& widget)
{
    // A child widget does not paint its Window colour by itself; without this flag the palette
    // change below would not show.
    widget.setAutoFillBackground(true);
    QPalette colours = widget.palette();
    colours.setColor(QPalette::Window, Qt::white);
    widget.setPalette(colours);
}

bool TrackFocusAndRightPress(QTableWidget& grid, QObject* watched, QEvent* event, bool& lostFocus)
{
    if (watched == &grid) {
        if (event->type() == QEvent::FocusIn) {
            lostFocus = false;
        } else if (event->type() == QEvent::FocusOut) {
            lostFocus = true;
        }
        // Focus events are only noted: false lets the table handle them as well.
        return false;
    }
    if (watched != grid.viewport() || event->type() != QEvent::MouseButtonPress) {
        return false;
    }
    if (lostFocus) {
        grid.setFocus(Qt::MouseFocusReason);
    }
    grid.viewport()->update();
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::RightButton) {
        return false;
    }
    // The press was sent to the viewport, so its position is already in the coordinates indexAt
    // expects.
    const QModelIndex cell = grid.indexAt(mouse->position().toPoint());
    if (cell.isValid()) {
        // This emits currentCellChanged at once, so the page has handled the new row before this
        // function returns. A press below the last row finds no cell and leaves the current one as
        // it is.
        grid.setCurrentCell(cell.row(), cell.column());
    }
    return true;
}

}  // namespace commpages
