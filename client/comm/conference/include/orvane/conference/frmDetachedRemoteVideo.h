#pragma once

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "platform/conferencing/VideoWindow.h"

// A small floating window with the other party's picture outside the main
// window: a strip at its top acts as title bar and carries the menu image; the
// menu plays or pauses the picture, keeps the window on top, zooms it to one
// of four sizes and closes it through its owner.
class frmDetachedRemoteVideo : public QWidget {
    Q_OBJECT
public:
    explicit frmDetachedRemoteVideo(QWidget* parent = nullptr);
    ~frmDetachedRemoteVideo() override;

    // Enables the Play item; disabling it also clears its tick.
    void RemoteVideoEnabled(bool vIsEnabled);
    void SetAsTopmostWindow(bool vIsTopMost);
    bool IsTopmost() const;
    bool IsPlaying() const { return m_IsPlaying; }

    // Shows the menu at the strip's lower left, as a press on the menu image does.
    void ShowVideoMenu();
    // What choosing the item of this key does (the keys of the menu's items).
    void ChooseItem(const QString& key);
    // The item of a key ("Play", "Always", "50", "100", "150", "200", "Exit").
    QAction* Item(const QString& key) const;

    QWidget* ctrlImage = nullptr;
    QLabel* ctrlMenuImage = nullptr;
    QLabel* ctrlTitleLabel = nullptr;
    conferencing::RemoteVideo* ctrlRemoteVideo = nullptr;
    QMenu* m_PopupMenu = nullptr;

signals:
    // An item not handled by the window itself was chosen: its index, key and tick.
    void MenuClick(int vIndex, const QString& vKey, bool vChecked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* AddItem(QMenu* menu, int index, const QString& caption, const QString& key);
    void SetPaneSize(int width, int height);
    void Zoom(const QString& key);

    bool m_IsPlaying = false;
    // The press point inside the window while the strip is dragged without a window manager.
    QPoint m_DragOffset;
    bool m_Dragging = false;
};
