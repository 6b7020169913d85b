#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The signed-in client's icon in the desktop's notification area and the
// icon's pop-up menu: the application-sharing controls (share, allow control,
// bandwidth in bit/s), Show and Exit. It lives exactly as long as one main
// window; the main window listens to its events.
//
// A desktop without a notification area gets no icon; the menu can still be
// built, shown and chosen from.
class frmSysTray : public QObject {
    Q_OBJECT
public:
    // What the menu shows of the application sharing when it is built.
    struct SharingState {
        int Status = 0;     // EGlimraStatus
        int Bandwidth = 0;  // bit/s
    };

    // Whether the desktop has a notification area; asks the desktop unless a
    // test says.
    static std::function<bool()>& TrayAvailable();

    explicit frmSysTray(QObject* parent = nullptr);
    ~frmSysTray() override;

    // Shows the icon with the program's description as its tip; nothing
    // without a notification area.
    void Load();
    // Removes the icon and lets the menu go.
    void Unload();
    // True while an icon is shown.
    bool HasIcon() const;

    QString ToolTip() const { return m_ToolTip; }
    // At most 63 characters are kept, as the icon record holds them.
    void SetToolTip(const QString& vTip);
    QIcon IconHandle() const { return m_Icon; }
    void SetIconHandle(const QIcon& icon);

    // Builds the menu anew, enabled and ticked by the sharing state, and pops
    // it up at the pointer.
    void ShowMenu(const SharingState& sharing);
    // Builds the menu as ShowMenu does, without showing it.
    void BuildMenu(const SharingState& sharing);
    // The menu last built (none before the first).
    QMenu* PopupMenu() const { return m_PopupMenu.get(); }
    // The item of a key in the menu or its submenu; none when absent.
    QAction* MenuItem(const QString& key) const;

    // What a mouse message on the icon raises (0x200 move, 0x202 left up,
    // 0x203 left double click, 0x204 right down, 0x205 right up, 0x206 right
    // double click; others nothing).
    void MouseMessage(int message);

    // Item data of the items that belong to the sharing controls.
    static constexpr qint64 kSharingItem = 2;

signals:
    void SysTrayMouseDown(int eButton);
    void SysTrayMouseUp(int eButton);
    void SysTrayMouseMove();
    void SysTrayDoubleClick(int eButton);
    // An item was chosen: its position in the menu's table (from 1), key,
    // tick when the menu was shown, and item data.
    void MenuClick(int vIndex, const QString& vKey, bool vChecked, qint64 vItemData);

private:
    QString m_ToolTip;
    QIcon m_Icon;
    QSystemTrayIcon* m_TrayIcon = nullptr;
    std::unique_ptr<QMenu> m_PopupMenu;
};
