/*
 * Fills a detail pane with the card of a user or of an inbox item and lets the mouse change the
 * pane's height. For either card, fields are read from the engine object, turned into RTF and put
 * into the same text box, replacing what stood there. The coloured strip and the title on it share
 * one event filter, which notes where a drag began and passes the wanted height to DragTo. From
 * there the height goes through the main window's split table, or straight to the geometry when
 * the pane is not the main window's bottom form.
 */
#include "orvane/commpages/frmViewMessage.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

#include <algorithm>

#include "PageGrid.h"
#include "orvane/commpages/ItemCard.h"
#include "zarno/ui/OleColor.h"
#include "orvane/controls/RichTextBox.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/PageFacts.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/Twips.h"
#include "orvane/shell/frmMDIMain.h"

namespace {

// The colour of the name line of a user card.
constexpr quint32 kCardHeadingColor = MainModule::Rgb(0, 0, 0);

}  // namespace

frmViewMessage::frmViewMessage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmViewMessage"));
    commpages::PaintWhite(*this);

    ctrlImage = new QLabel(this);
    ctrlImage->setObjectName(QStringLiteral("ctrlImage"));
    // A label does not paint its palette's Window colour by itself; without this the strip's
    // colour would not show.
    ctrlImage->setAutoFillBackground(true);
    QPalette strip = ctrlImage->palette();
    strip.setColor(QPalette::Window, OleColorToQColor(MainModule::g_ColorSelection, strip));
    ctrlImage->setPalette(strip);
    ctrlImage->setCursor(Qt::SizeVerCursor);
    ctrlImage->installEventFilter(this);

    ctrlTitleLabel = new QLabel(QStringLiteral("Folders"), this);
    ctrlTitleLabel->setObjectName(QStringLiteral("ctrlTitleLabel"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    ctrlTitleLabel->setFont(font);
    QPalette title = ctrlTitleLabel->palette();
    title.setColor(QPalette::WindowText, Qt::white);
    ctrlTitleLabel->setPalette(title);
    ctrlTitleLabel->setGeometry(8, 1, 321, 17);
    ctrlTitleLabel->setCursor(Qt::SizeVerCursor);
    // The title is created after the strip and lies over it, so it needs its own cursor and filter
    // for a drag to start on the text as well.
    ctrlTitleLabel->installEventFilter(this);

    ctrlTextBox = new RichTextBox(this);
    ctrlTextBox->setObjectName(QStringLiteral("ctrlTextBox"));
    ctrlTextBox->SetBackColor(MainModule::Rgb(255, 255, 255));

    // The width is not limited; the height stays between 100 pixels and what
    // the main window allows (400 until it says).
    const QScreen* screen = QGuiApplication::primaryScreen();
    m_ControlSize.SetMaxWidth(orvane::PixelsToTwips(screen != nullptr ? screen->geometry().width() : 4096));
    m_ControlSize.SetMaxHeight(kFirstMaxHeight);
    m_ControlSize.SetMinHeight(kLeastHeight);
    m_ControlSize.Attach(this);
}

frmViewMessage::~frmViewMessage()
{
    m_ControlSize.Detach();
}

// DragTo reads this limit at each mouse move, so a new value counts even during a drag.
void frmViewMessage::SetMaxHeight(int pixels)
{
    m_ControlSize.SetMaxHeight(pixels);
}

void frmViewMessage::Clear()
{
    ctrlTextBox->SetTextRTF(QString());
}

void frmViewMessage::ShowUser(const engine::EngineRef<corvexapi::IUserData>& vUser)
{
    // The pane may be destroyed while the card is read. The pointer is then null, and ctrlTextBox
    // must not be touched.
    const QPointer<frmViewMessage> self(this);
    const PageDocument::UserCard card = PageDocument::ReadUserCard(vUser);
    if (self) {
        ctrlTextBox->SetTextRTF(PageDocument::Card(card, kCardHeadingColor));
    }
}

void frmViewMessage::ShowInboxMessage(const engine::EngineRef<corvexapi::IInboxMessage>& vMessage)
{
    // The guard stays for a pane that goes while it is filled.
    const QPointer<frmViewMessage> self(this);
    commpages::InboxItem item;
    item.ItemType = vMessage.Property<qint32>("ItemType");
    const bool call = item.ItemType == 8 || item.ItemType == 9;
    // Types 4 to 9 and 11 have their fields read, and 8 and 9 also the contact time and duration.
    // Type 10, for example, reaches ItemCard with nothing but its type set.
    if (call || (item.ItemType >= 4 && item.ItemType <= 7) || item.ItemType == 11) {
        item.From = vMessage.Property<QString>("From");
        item.Received = vMessage.Property<double>("Received");
        item.Subject = vMessage.Property<QString>("Subject");
        item.Body = vMessage.Property<QString>("Body");
        if (call) {
            item.ContactTime = vMessage.Property<double>("ContactTime");
            item.ContactDuration = vMessage.Property<qint32>("ContactDuration");
        }
    }
    if (self) {
        ctrlTextBox->SetTextRTF(commpages::ItemCard(item));
    }
}

void frmViewMessage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ctrlImage->setGeometry(0, 0, width() + 6, kStripHeight);
    // The box reaches 3 pixels below the pane, where it is clipped. Its height stays at least 1
    // even when the pane is lower than the strip.
    ctrlTextBox->setGeometry(0, kStripHeight, width(), std::max(1, height() + 3 - kStripHeight));
}

void frmViewMessage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange) {
        ctrlTitleLabel->setText(windowTitle());
    }
}

bool frmViewMessage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ctrlImage && watched != ctrlTitleLabel) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_Dragging = true;
                // Screen coordinates are needed because the strip itself moves as the pane grows.
                m_DragStartY = mouse->globalPosition().toPoint().y();
                m_DragStartHeight = height();
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_Dragging) {
                const int y = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y();
                // Moving up makes the pane taller: pressed at y 500 with height 200, a move to 460
                // asks for 240. Counting from the start of the drag keeps the strip in step with
                // the pointer after it has passed a limit.
                DragTo(m_DragStartHeight + m_DragStartY - y);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_Dragging && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                m_Dragging = false;
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void frmViewMessage::DragTo(int pixels)
{
    // std::clamp needs a lower bound no greater than the upper one. If the maximum falls below the
    // minimum, the minimum wins.
    const int wanted = std::clamp(pixels, m_ControlSize.MinHeight(), std::max(m_ControlSize.MinHeight(), m_ControlSize.MaxHeight()));
    if (wanted == height()) {
        return;
    }
    frmMDIMain* main = MainModule::MainWindow();
    const qint32 page = MainModule::g_CurrentPage;
    // Pages count from 1, and a page outside the table or a pane that is not the bottom form must
    // not change a stored split.
    if (main != nullptr && page >= 1 && page <= MainModule::PageSplitTable.kSize && main->m_BottomFrm == this) {
        // The page above follows the pane, and the page keeps this split.
        MainModule::PageSplitTable[page].BottomHeight = orvane::PixelsToTwips(wanted);
        main->ArangeControls(true);
        return;
    }
    // The bottom edge stays in place: y 300 and height 200 become y 260 and height 240.
    setGeometry(x(), y() + height() - wanted, width(), wanted);
}
