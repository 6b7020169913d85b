/*
 * Shows the remote picture in a frameless window of its own, with a painted strip in place of a
 * caption. One event filter receives the mouse events of the strip, its title and its menu icon,
 * and either drags the window or opens the popup menu. Each menu item carries its index and a key,
 * and the key leads through ChooseItem to the topmost flag, playback, zoom or the MenuClick
 * signal. Ticks follow the window's own state, not Qt's automatic toggling.
 */
#include "orvane/conference/frmDetachedRemoteVideo.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <array>

#include "FormLayout.h"
#include "orvane/conference/clsConferencingClient.h"
#include "orvane/shell/MainModule.h"

using conference::Px;
using conference::SetBackground;

namespace {

constexpr int kStripHeight = 300;

// The key must equal that of a menu item, because Zoom looks up an action for each row and uses it
// without a null check. Sizes are relative to the "100" row: 2640 by 2160 times 1.5 gives 3960 by
// 3240.
struct ZoomSize {
    const char* key;
    int width;
    int height;
};

// Picture sizes in twips.
constexpr std::array<ZoomSize, 4> kZooms{{
    {"50", 1320, 1080},
    {"100", 2640, 2160},
    {"150", 3960, 3240},
    {"200", 5280, 4320},
}};

// The strip's look: a dark blue bar, as a caption.
class TitleStrip : public QWidget {
public:
    explicit TitleStrip(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The gradient is rebuilt from the current width, so both end colours stay visible at each
        // zoom.
        QLinearGradient ground(0, 0, width(), 0);
        ground.setColorAt(0, QColor(10, 36, 106));
        ground.setColorAt(1, QColor(90, 120, 190));
        painter.fillRect(rect(), ground);
    }
};

QPixmap MenuPicture(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (int line = 0; line < 3; ++line) {
        // With size 16 the three bars start at y 3, 7 and 11, each 9 wide and 2 high.
        painter.drawRect(size / 5, size / 4 + line * size / 4 - 1, size * 3 / 5, 2);
    }
    return pixmap;
}

}  // namespace

frmDetachedRemoteVideo::frmDetachedRemoteVideo(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmDetachedRemoteVideo"));
    setWindowTitle(QStringLiteral("Remote Video"));
    SetBackground(*this, Qt::white);
    // A provisional size: the Zoom call at the end of the constructor replaces it.
    resize(Px(4005), Px(2970));

    ctrlImage = new TitleStrip(this);
    ctrlImage->setObjectName(QStringLiteral("ctrlImage"));
    ctrlImage->setGeometry(0, 0, width(), Px(kStripHeight));
    ctrlImage->setCursor(Qt::SizeAllCursor);

    ctrlMenuImage = new QLabel(ctrlImage);
    ctrlMenuImage->setObjectName(QStringLiteral("ctrlMenuImage"));
    ctrlMenuImage->setGeometry(Px(10) + 1, Px(10) + 1, Px(240), Px(240));
    ctrlMenuImage->setScaledContents(true);
    ctrlMenuImage->setPixmap(MenuPicture(Px(240)));
    ctrlMenuImage->setCursor(Qt::ArrowCursor);

    ctrlTitleLabel = conference::MakeTitleLabel(ctrlImage, QStringLiteral("Remote Video"));
    ctrlTitleLabel->move(Px(360), Px(15));
    ctrlTitleLabel->adjustSize();

    ctrlRemoteVideo = new conferencing::RemoteVideo(this);
    ctrlRemoteVideo->setObjectName(QStringLiteral("ctrlRemoteVideo"));

    // The title and the icon lie on top of the strip and get their own mouse events, so the filter
    // is needed on all three.
    for (QWidget* handle : {static_cast<QWidget*>(ctrlImage), static_cast<QWidget*>(ctrlTitleLabel),
                            static_cast<QWidget*>(ctrlMenuImage)}) {
        handle->installEventFilter(this);
    }

    // The menu, bound to this window; items 7 to 10 form the Zoom submenu.
    m_PopupMenu = new QMenu(this);
    m_PopupMenu->setObjectName(QStringLiteral("DetachedVideoMenu"));
    AddItem(m_PopupMenu, 1, QStringLiteral("Play"), QStringLiteral("Play"))->setEnabled(false);
    AddItem(m_PopupMenu, 2, QStringLiteral("-"), QString());
    AddItem(m_PopupMenu, 3, QStringLiteral("Always on Top"), QStringLiteral("Always"));
    QMenu* zoom = m_PopupMenu->addMenu(QStringLiteral("Zoom"));
    zoom->menuAction()->setData(QVariantList{4, QString()});
    AddItem(m_PopupMenu, 5, QStringLiteral("-"), QString());
    AddItem(m_PopupMenu, 6, QStringLiteral("Close"), QStringLiteral("Exit"));
    AddItem(zoom, 7, QStringLiteral("50%"), QStringLiteral("50"));
    AddItem(zoom, 8, QStringLiteral("100%"), QStringLiteral("100"));
    AddItem(zoom, 9, QStringLiteral("150%"), QStringLiteral("150"));
    AddItem(zoom, 10, QStringLiteral("200%"), QStringLiteral("200"));

    // Load: the picture paused under the strip, at 100%.
    ctrlRemoteVideo->SetPaused(true);
    // Must come after the menu is built, since Zoom ticks the zoom items.
    Zoom(QStringLiteral("100"));
}

frmDetachedRemoteVideo::~frmDetachedRemoteVideo() = default;

// Stores index and key as a two-element list, which Item and ChooseItem read back by position. A
// caption of "-" makes a separator, which gets no handler; items with a key other than "Exit"
// become checkable.
QAction* frmDetachedRemoteVideo::AddItem(QMenu* menu, int index, const QString& caption, const QString& key)
{
    QAction* item = caption == QLatin1String("-") ? menu->addSeparator() : menu->addAction(caption);
    item->setData(QVariantList{index, key});
    if (!key.isEmpty() && key != QLatin1String("Exit")) {
        item->setCheckable(true);
    }
    if (!item->isSeparator()) {
        connect(item, &QAction::triggered, this, [this, key, item] {
            // A checkable item ticks itself when chosen; the window decides its tick.
            if (item->isCheckable()) {
                // Qt flips the tick before it emits triggered, so flipping it again restores the
                // earlier state. When "Always" is unticked and chosen, ChooseItem therefore still
                // reads false and turns topmost on.
                item->setChecked(!item->isChecked());
            }
            ChooseItem(key);
        });
    }
    return item;
}

// Searches the top level and one level of submenus and returns the first match, or null for an
// unknown key. An action that opens a submenu is never returned itself.
QAction* frmDetachedRemoteVideo::Item(const QString& key) const
{
    const QList<QAction*> top = m_PopupMenu->actions();
    for (QAction* action : top) {
        if (action->menu() != nullptr) {
            for (QAction* inner : action->menu()->actions()) {
                if (inner->data().toList().value(1).toString() == key) {
                    return inner;
                }
            }
        } else if (!key.isEmpty() && action->data().toList().value(1).toString() == key) {
            return action;
        }
    }
    return nullptr;
}

void frmDetachedRemoteVideo::RemoteVideoEnabled(bool vIsEnabled)
{
    QAction* play = Item(QStringLiteral("Play"));
    play->setEnabled(vIsEnabled);
    // Only the tick is cleared; m_IsPlaying keeps its value, and ShowVideoMenu works the tick out
    // again from both.
    if (!vIsEnabled) {
        play->setChecked(false);
    }
}

void frmDetachedRemoteVideo::SetAsTopmostWindow(bool vIsTopMost)
{
    Item(QStringLiteral("Always"))->setChecked(vIsTopMost);
    // Changing a window flag hides the window; it keeps its visibility and place.
    const bool visible = isVisible();
    // Visibility and position have to be read before the flag changes, as isVisible would report
    // false afterwards.
    const QPoint place = pos();
    setWindowFlag(Qt::WindowStaysOnTopHint, vIsTopMost);
    move(place);
    if (visible) {
        show();
    }
}

bool frmDetachedRemoteVideo::IsTopmost() const
{
    return (windowFlags() & Qt::WindowStaysOnTopHint) != 0;
}

void frmDetachedRemoteVideo::ShowVideoMenu()
{
    activateWindow();
    raise();
    QAction* play = Item(QStringLiteral("Play"));
    play->setChecked(play->isEnabled() && m_IsPlaying);
    // popup returns at once, so the choice arrives later through the triggered handlers.
    m_PopupMenu->popup(mapToGlobal(QPoint(0, ctrlImage->height())));
}

void frmDetachedRemoteVideo::ChooseItem(const QString& key)
{
    // Unknown keys and disabled items end here, so the later Item(key) calls find an action.
    if (QAction* item = Item(key); item == nullptr || !item->isEnabled()) {
        return;
    }
    if (key == QLatin1String("Always")) {
        SetAsTopmostWindow(!Item(key)->isChecked());
    } else if (key == QLatin1String("Play")) {
        m_IsPlaying = !m_IsPlaying;
        Item(key)->setChecked(m_IsPlaying);
        if (MainModule::g_ConferencingClient) {
            // The client and the picture both get the inverse of the play flag, which keeps them
            // in step.
            MainModule::g_ConferencingClient->SetRemoteVideoPaused(!m_IsPlaying);
        }
        ctrlRemoteVideo->SetPaused(!m_IsPlaying);
    } else if (key == QLatin1String("50") || key == QLatin1String("100") || key == QLatin1String("150") ||
               key == QLatin1String("200")) {
        Zoom(key);
    } else {
        QAction* item = Item(key);
        const QVariantList data = item->data().toList();
        // Of the menu's items only "Exit" gets this far, giving index 6 and an unchecked state.
        // The window does not close itself here but leaves that to whoever receives the signal.
        emit MenuClick(data.value(0).toInt(), key, item->isChecked());
    }
}

void frmDetachedRemoteVideo::Zoom(const QString& key)
{
    for (const ZoomSize& size : kZooms) {
        const bool chosen = key == QLatin1String(size.key);
        // Setting every row makes the four items act as one exclusive group. An unknown key would
        // clear all ticks and leave the size unchanged.
        Item(QLatin1String(size.key))->setChecked(chosen);
        if (chosen) {
            SetPaneSize(size.width, size.height);
        }
    }
}

void frmDetachedRemoteVideo::SetPaneSize(int width, int height)
{
    // Takes unscaled sizes and converts them here. The window is as wide as the picture and higher
    // by the strip, so "200" gives Px(5280) by Px(4320) plus Px(300).
    const int strip = Px(kStripHeight);
    ctrlRemoteVideo->setGeometry(0, strip, Px(width), Px(height));
    ctrlImage->resize(Px(width), strip);
    resize(Px(width), Px(height) + strip);
}

bool frmDetachedRemoteVideo::eventFilter(QObject* watched, QEvent* event)
{
    // The cast is valid only for these three event types; other events go to the base class.
    auto* mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
                          event->type() == QEvent::MouseButtonRelease
                      ? static_cast<QMouseEvent*>(event)
                      : nullptr;
    if (mouse == nullptr) {
        return QWidget::eventFilter(watched, event);
    }
    if (watched == ctrlMenuImage) {
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            ShowVideoMenu();
            return true;
        }
        return false;
    }
    // The strip and the title drag the window: the window manager moves it
    // when there is one, else the window follows the pointer itself.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                QWindow* handle = window()->windowHandle();
                // Manual dragging is only armed if the system move could not start; otherwise two
                // parties would move the window.
                m_Dragging = handle == nullptr || !handle->startSystemMove();
                // Keeps the grabbed point under the pointer: a press at (510, 305) on a window at
                // (500, 300) stores (10, 5), and a pointer at (530, 320) then puts the window at
                // (520, 315).
                m_DragOffset = mouse->globalPosition().toPoint() - pos();
                return true;
            }
            break;
        case QEvent::MouseMove:
            // During a move event button() reports no button, so the held buttons are tested
            // instead.
            if (m_Dragging && (mouse->buttons() & Qt::LeftButton)) {
                move(mouse->globalPosition().toPoint() - m_DragOffset);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            m_Dragging = false;
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}
