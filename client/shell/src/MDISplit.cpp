/*
 * Lets the user resize a docked pane by dragging its inner edge, through event filters instead of
 * code in the pane. A press on the edge records the pane's extent and the pointer's place, each
 * move turns the travel since then into a limited extent, and the release ends the drag. With full
 * drag the pane follows at once; otherwise a rubber band marks the new edge and the pane is
 * resized at the end. Extent, SetExtent and PlaceBar use m_Pane unchecked, so they need an
 * attached pane.
 */
#include "orvane/shell/MDISplit.h"

#include <QEvent>
#include <QMouseEvent>
#include <QRubberBand>

MDISplit::MDISplit(QObject* parent) : QObject(parent) {}

MDISplit::~MDISplit()
{
    Detach();
}

// The bar and the window's filter exist only in outline mode, so a change of mode attaches the
// pane again, which also ends a drag in progress.
void MDISplit::SetFullDrag(bool fullDrag)
{
    if (fullDrag == m_FullDrag) {
        return;
    }
    m_FullDrag = fullDrag;
    if (m_Pane) {
        QWidget* pane = m_Pane;
        Attach(pane);
    }
}

void MDISplit::Attach(QWidget* pane)
{
    Detach();
    if (pane == nullptr) {
        return;
    }
    m_Pane = pane;
    m_Parent = pane->parentWidget();
    // Read once here: a later change of the property has no effect until the pane is attached
    // again.
    m_Alignment = pane->property("Align").toInt();
    Install();
}

void MDISplit::Install()
{
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // on hover.
    m_Pane->setMouseTracking(true);
    m_Pane->installEventFilter(this);
    if (!m_FullDrag && m_Parent) {
        // Watches the top-level window for the loss of activation, which must end an outline drag.
        m_Parent->window()->installEventFilter(this);
        m_Bar = new QRubberBand(QRubberBand::Line, m_Parent);
        m_Bar->setObjectName(QStringLiteral("MDISplitBar"));
        QPalette palette = m_Bar->palette();
        palette.setBrush(QPalette::Highlight, QBrush(Qt::gray, Qt::Dense4Pattern));
        m_Bar->setPalette(palette);
    }
}

// In the middle of an outline drag this drops the bar's position, and the pane keeps the size it
// had.
void MDISplit::Detach()
{
    if (!m_Pane) {
        m_Pane = nullptr;
        m_Parent = nullptr;
        return;
    }
    m_Pane->removeEventFilter(this);
    m_Pane->unsetCursor();
    if (m_Parent) {
        m_Parent->window()->removeEventFilter(this);
    }
    delete m_Bar;
    m_Bar = nullptr;
    m_Dragging = false;
    m_Pane = nullptr;
    m_Parent = nullptr;
    m_Alignment = AlignNone;
}

// Takes a position in the pane's own coordinates; only the edge opposite the docked side can be
// dragged. With a split size of 4, a left-docked pane 200 wide answers HitRight for x from 196 to
// 199.
int MDISplit::HitTest(const QPoint& position) const
{
    if (!m_Pane) {
        return HitNone;
    }
    const QRect client = m_Pane->rect();
    if (!client.contains(position)) {
        return HitNone;
    }
    switch (m_Alignment) {
        case AlignTop:
            return position.y() >= client.height() - m_SplitSize ? HitBottom : HitNone;
        case AlignBottom:
            return position.y() < m_SplitSize ? HitTop : HitNone;
        case AlignLeft:
            return position.x() >= client.width() - m_SplitSize ? HitRight : HitNone;
        case AlignRight:
            return position.x() < m_SplitSize ? HitLeft : HitNone;
        default:
            return HitNone;
    }
}

int MDISplit::Extent() const
{
    return Horizontal() ? m_Pane->width() : m_Pane->height();
}

void MDISplit::SetExtent(int extent)
{
    if (Horizontal()) {
        m_Pane->setFixedWidth(extent);
    } else {
        m_Pane->setFixedHeight(extent);
    }
}

// Clamps to the minimum and maximum first, then tests the room left for the document area. With a
// document 300 wide, a pane of 200 and a split size of 4, 496 leaves 4 and passes; 497 leaves 3,
// so the current 200 is returned, not the largest extent that would fit.
int MDISplit::LimitExtent(int proposed) const
{
    if (!m_Pane) {
        return proposed;
    }
    int extent = proposed;
    if (extent < m_MinSize) {
        extent = m_MinSize;
    } else if (extent > m_MaxSize) {
        extent = m_MaxSize;
    }
    // The room test is made only when the frame has a document area.
    const QWidget* document =
        m_Parent ? m_Parent->findChild<QWidget*>(QStringLiteral("MDIClient"), Qt::FindDirectChildrenOnly) : nullptr;
    if (document != nullptr) {
        const int current = Extent();
        const int room = (Horizontal() ? document->width() : document->height()) + current - extent;
        if (room < m_SplitSize) {
            return current;
        }
    }
    return extent;
}

// Right- and bottom-docked panes grow against the axis, hence the minus: pressed at x 600 with
// extent 200 and now at 570, a right-docked pane gets 200 + 30 = 230.
int MDISplit::ExtentAt(const QPoint& parentPosition) const
{
    const QPoint travel = parentPosition - m_StartPosition;
    switch (m_Alignment) {
        case AlignTop:
            return m_StartExtent + travel.y();
        case AlignBottom:
            return m_StartExtent - travel.y();
        case AlignLeft:
            return m_StartExtent + travel.x();
        case AlignRight:
            return m_StartExtent - travel.x();
        default:
            return m_StartExtent;
    }
}

void MDISplit::PlaceBar(int extent)
{
    m_BarExtent = extent;
    const QRect pane = m_Pane->geometry();
    QRect bar;
    switch (m_Alignment) {
        case AlignTop:
            bar = QRect(pane.left(), pane.top() + extent - m_SplitSize, pane.width(), m_SplitSize);
            break;
        case AlignBottom:
            // QRect::bottom() is the last row inside, so 1 is added to reach the true edge: top
            // 300 and height 100 give 399 + 1, and extent 150 puts the bar at 250. The right edge
            // below works alike.
            bar = QRect(pane.left(), pane.bottom() + 1 - extent, pane.width(), m_SplitSize);
            break;
        case AlignLeft:
            bar = QRect(pane.left() + extent - m_SplitSize, pane.top(), m_SplitSize, pane.height());
            break;
        default:
            bar = QRect(pane.right() + 1 - extent, pane.top(), m_SplitSize, pane.height());
            break;
    }
    m_Bar->setGeometry(bar);
    m_Bar->show();
    m_Bar->raise();
}

// The bar's extent has already passed LimitExtent or is the starting one, so it is applied without
// another check.
void MDISplit::EndOutline(bool apply)
{
    m_Dragging = false;
    m_Bar->hide();
    if (apply) {
        SetExtent(m_BarExtent);
    }
}

bool MDISplit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_Pane) {
        // The frame lost the activation in the middle of an outline drag: the
        // pane takes the bar's place.
        if (event->type() == QEvent::WindowDeactivate && m_Dragging && m_Bar != nullptr) {
            EndOutline(true);
        }
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!m_Dragging) {
                if (HitTest(mouse->position().toPoint()) != HitNone) {
                    m_Pane->setCursor(Horizontal() ? Qt::SizeHorCursor : Qt::SizeVerCursor);
                } else {
                    m_Pane->unsetCursor();
                }
                return false;
            }
            // Parent coordinates stay put while a full drag moves the origin of a right- or
            // bottom-docked pane; the pane's own would shift under the pointer.
            const QPoint at = m_Pane->mapToParent(mouse->position().toPoint());
            // A move past a limit stops the edge at the limit; one that would
            // leave the document area too narrow leaves it where it was.
            const int extent = LimitExtent(ExtentAt(at));
            if (m_FullDrag) {
                SetExtent(extent);
            } else {
                PlaceBar(extent);
            }
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || HitTest(mouse->position().toPoint()) == HitNone) {
                return false;
            }
            m_Dragging = true;
            m_StartExtent = Extent();
            m_StartPosition = m_Pane->mapToParent(mouse->position().toPoint());
            if (!m_FullDrag) {
                // Sets m_BarExtent too, so a release without any move applies the starting extent.
                PlaceBar(m_StartExtent);
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!m_Dragging || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
                return false;
            }
            if (m_FullDrag) {
                m_Dragging = false;
            } else {
                EndOutline(true);
            }
            return true;
        }
        default:
            return false;
    }
}
