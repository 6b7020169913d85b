/*
 * Puts the application's icon in the notification area with a popup menu, and turns clicks on
 * either into signals, leaving their effect to whoever is connected. Clicks on the icon become
 * numbers that MouseMessage maps to signals, so a caller can pass the same numbers when there is
 * no icon. ShowMenu rebuilds the menu from one table, with ticks and enabled states taken from the
 * SharingState it is given, and a choice leaves as MenuClick. Tip and image are kept in the
 * object, so they can be set before Load creates the icon.
 */
#include "orvane/shell/frmSysTray.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QSystemTrayIcon>

#include <algorithm>

namespace {

// The tip the icon has before the main window names it: the program's
// description.
constexpr char kDescription[] = "Orvane - Telvorant client application";
constexpr int kTipLength = 63;

enum class Place { Top, Submenu };

struct TrayItem {
    const char* caption;  // a leading '-' makes a titled separator
    const char* key;
    qint64 itemData;
    Place place;
};

// The order matters twice. MenuClick reports an item's one-based place here, titles and submenu
// rows counted, so "Show" is 16 and a row put in before it shifts that number. And "Bandwidth"
// must come before the Submenu rows, which go to the top menu as long as no submenu exists.
constexpr TrayItem kItems[] = {
    {"-Orvane Application Sharing", "", 2, Place::Top},
    {"Share Application", "ShareApplication", 2, Place::Top},
    {"Allow Control", "AllowControl", 2, Place::Top},
    {"Bandwidth", "Bandwidth", 2, Place::Top},
    {"-Bandwidth", "", 2, Place::Submenu},
    {"Unlimited", "2097152", 2097152, Place::Submenu},
    {"32 Kbit/s", "32768", 32768, Place::Submenu},
    {"64 Kbit/s", "65536", 65536, Place::Submenu},
    {"96 Kbit/s", "98304", 98304, Place::Submenu},
    {"128 Kbit/s", "131072", 131072, Place::Submenu},
    {"256 Kbit/s", "262144", 262144, Place::Submenu},
    {"384 Kbit/s", "393216", 393216, Place::Submenu},
    {"512 Kbit/s", "524288", 524288, Place::Submenu},
    {"1 Mbit/s", "1048576", 1048576, Place::Submenu},
    {"-Orvane Main Menu", "", 0, Place::Top},
    {"Show", "Show", 1, Place::Top},
    {"Exit", "Exit", 1, Place::Top},
};

// Holds the tick as it was when the menu was built. Qt flips a checkable action before it emits
// triggered, so isChecked() in the handler would give the opposite.
constexpr char kTickProperty[] = "Ticked";

// A menu sizes a titled separator for its line alone, which cuts a title
// longer than the menu's items: the menu is made as wide as an item of the
// title's text would make it.
void FitTitles(QMenu& menu)
{
    const QStyle* style = menu.style();
    const int edges = 2 * (style->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, &menu) +
                           style->pixelMetric(QStyle::PM_MenuHMargin, nullptr, &menu));
    int width = 0;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator() || action->text().isEmpty()) {
            continue;
        }
        QStyleOptionMenuItem option;
        option.initFrom(&menu);
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.text = action->text();
        option.font = action->font().resolve(menu.font());
        const QSize text = QFontMetrics(option.font).size(Qt::TextShowMnemonic, option.text);
        width = std::max(width, style->sizeFromContents(QStyle::CT_MenuItem, &option, text, &menu).width() + edges);
    }
    menu.setMinimumWidth(width);
}

}  // namespace

// Hands out a reference so that the check can be replaced; Load asks it each time, so a
// replacement must be in place before Load.
std::function<bool()>& frmSysTray::TrayAvailable()
{
    static std::function<bool()> available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return available;
}

frmSysTray::frmSysTray(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("frmSysTray"));
    m_ToolTip = QString::fromLatin1(kDescription);
}

frmSysTray::~frmSysTray()
{
    Unload();
}

void frmSysTray::Load()
{
    // A second Load keeps the existing icon. The check is first tested for being empty, as calling
    // an empty std::function throws.
    if (m_TrayIcon != nullptr || !TrayAvailable() || !TrayAvailable()()) {
        return;
    }
    m_TrayIcon = new QSystemTrayIcon(m_Icon, this);
    m_TrayIcon->setToolTip(m_ToolTip);
    connect(m_TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
            case QSystemTrayIcon::Trigger:
                MouseMessage(0x202);
                break;
            case QSystemTrayIcon::DoubleClick:
                MouseMessage(0x203);
                break;
            case QSystemTrayIcon::Context:
                // The desktop reports the right button once: pressed and released.
                MouseMessage(0x204);
                MouseMessage(0x205);
                break;
            default:
                break;
        }
    });
    m_TrayIcon->show();
}

// May be called repeatedly, and the destructor relies on that. The menu goes too, so action
// pointers got from MenuItem end here.
void frmSysTray::Unload()
{
    if (m_TrayIcon != nullptr) {
        m_TrayIcon->hide();
        delete m_TrayIcon;
        m_TrayIcon = nullptr;
    }
    m_PopupMenu.reset();
}

bool frmSysTray::HasIcon() const
{
    return m_TrayIcon != nullptr;
}

void frmSysTray::SetToolTip(const QString& vTip)
{
    // Kept even without an icon, for Load to apply; a longer tip is cut to 63 characters.
    m_ToolTip = vTip.left(kTipLength);
    if (m_TrayIcon != nullptr) {
        m_TrayIcon->setToolTip(m_ToolTip);
    }
}

void frmSysTray::SetIconHandle(const QIcon& icon)
{
    // Copies of one QIcon share a cache key, so setting the same image again does not touch the
    // desktop's icon.
    if (icon.cacheKey() == m_Icon.cacheKey()) {
        return;
    }
    m_Icon = icon;
    if (m_TrayIcon != nullptr) {
        m_TrayIcon->setIcon(m_Icon);
    }
}

void frmSysTray::MouseMessage(int message)
{
    switch (message) {
        case 0x200:
            emit SysTrayMouseMove();
            break;
        case 0x202:
            emit SysTrayMouseDown(1);
            break;
        case 0x203:
            emit SysTrayDoubleClick(1);
            break;
        case 0x204:
            emit SysTrayMouseDown(2);
            break;
        case 0x205:
            emit SysTrayMouseUp(2);
            break;
        case 0x206:
            emit SysTrayDoubleClick(2);
            break;
        default:
            break;
    }
}

void frmSysTray::BuildMenu(const SharingState& sharing)
{
    // Destroys the previous menu with its actions; a pointer from MenuItem is good only until the
    // next build.
    m_PopupMenu.reset();
    m_PopupMenu = std::make_unique<QMenu>();
    m_PopupMenu->setObjectName(QStringLiteral("SystemTrayMenu"));
    QPalette colours = m_PopupMenu->palette();
    colours.setColor(QPalette::Window, QColor(255, 255, 255));
    colours.setColor(QPalette::Highlight, QColor(103, 156, 129));
    m_PopupMenu->setPalette(colours);

    const bool sharingNow = sharing.Status == 2 || sharing.Status == 3;
    QMenu* bandwidth = nullptr;
    int index = 0;
    for (const TrayItem& item : kItems) {
        ++index;
        QMenu* menu = item.place == Place::Submenu && bandwidth != nullptr ? bandwidth : m_PopupMenu.get();
        const QString caption = QString::fromLatin1(item.caption);
        const QString key = QString::fromLatin1(item.key);
        QAction* action = nullptr;
        if (caption.startsWith(QLatin1Char('-'))) {
            action = menu->addSection(caption.mid(1));
        } else if (key == QLatin1String("Bandwidth")) {
            bandwidth = menu->addMenu(caption);
            bandwidth->setObjectName(key);
            action = bandwidth->menuAction();
        } else {
            action = menu->addAction(caption);
        }
        action->setObjectName(key);
        action->setData(item.itemData);
        bool ticked = false;
        if (item.itemData == kSharingItem) {
            action->setEnabled(sharingNow);
        }
        if (sharingNow && !key.isEmpty()) {
            if (key == QLatin1String("ShareApplication")) {
                ticked = true;
            } else if (key == QLatin1String("AllowControl")) {
                ticked = sharing.Status == 3;
            } else {
                // A rate is ticked when its data equals the current bandwidth: 131072 ticks "128
                // Kbit/s". Bandwidth, Show and Exit pass through here too, but their data, 2 and
                // 1, equal none of the listed rates.
                ticked = item.itemData == sharing.Bandwidth;
            }
        }
        action->setProperty(kTickProperty, ticked);
        // Only ticked items become checkable, so clicking another one does not tick it; the next
        // build shows the new state.
        if (ticked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // Titles and the submenu's own entry are no choices and send no MenuClick, though they
        // have been counted in index.
        if (key.isEmpty() || key == QLatin1String("Bandwidth")) {
            continue;
        }
        connect(action, &QAction::triggered, this, [this, action, index, key] {
            emit MenuClick(index, key, action->property(kTickProperty).toBool(), action->data().toLongLong());
        });
    }
    FitTitles(*m_PopupMenu);
    if (bandwidth != nullptr) {
        FitTitles(*bandwidth);
    }
}

void frmSysTray::ShowMenu(const SharingState& sharing)
{
    BuildMenu(sharing);
    m_PopupMenu->popup(QCursor::pos());
}

QAction* frmSysTray::MenuItem(const QString& key) const
{
    if (!m_PopupMenu || key.isEmpty()) {
        return nullptr;
    }
    // The search is recursive, so it finds submenu items such as "65536" as well. Titles have
    // empty names, which is why an empty key is turned away above.
    return m_PopupMenu->findChild<QAction*>(key);
}
