#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

// Keeps a window's size between a minimum and a maximum width and height
// (pixels) while the user resizes it: the limits become the window's own
// minimum and maximum size. A limit is taken only when it is above 0 and keeps
// the minimum below the maximum, so callers set a maximum before its minimum.
class clsControlSize {
public:
    clsControlSize() = default;
    ~clsControlSize();
    clsControlSize(const clsControlSize&) = delete;
    clsControlSize& operator=(const clsControlSize&) = delete;

    int MinWidth() const { return m_MinWidth; }
    int MaxWidth() const { return m_MaxWidth; }
    int MinHeight() const { return m_MinHeight; }
    int MaxHeight() const { return m_MaxHeight; }
    void SetMinWidth(int vWidth);
    void SetMaxWidth(int vWidth);
    void SetMinHeight(int vHeight);
    void SetMaxHeight(int vHeight);

    // Ends any earlier attachment, then limits `vhWnd` (none: nothing more).
    void Attach(QWidget* vhWnd);
    // Gives the window back its own limits.
    void Detach();
    QWidget* Window() const { return m_hWnd; }

private:
    void Apply();

    int m_MinWidth = 0;
    int m_MaxWidth = 1000;
    int m_MinHeight = 0;
    int m_MaxHeight = 1000;
    QPointer<QWidget> m_hWnd;
    QSize m_OwnMinimum;
    QSize m_OwnMaximum;
};
