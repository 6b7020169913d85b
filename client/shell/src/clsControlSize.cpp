/*
 * Imposes minimum and maximum sizes on one attached widget and gives the widget its own limits
 * back on detaching or destruction. A setter takes a bound only if it is positive and strictly
 * inside the opposite bound, otherwise the old one stays. Bounds set while nothing is attached
 * wait for the next Attach.
 */
#include "orvane/shell/clsControlSize.h"

clsControlSize::~clsControlSize()
{
    Detach();
}

void clsControlSize::SetMinWidth(int vWidth)
{
    if (vWidth > 0 && vWidth < m_MaxWidth) {
        m_MinWidth = vWidth;
        Apply();
    }
}

void clsControlSize::SetMaxWidth(int vWidth)
{
    if (vWidth > m_MinWidth && vWidth > 0) {
        m_MaxWidth = vWidth;
        Apply();
    }
}

void clsControlSize::SetMinHeight(int vHeight)
{
    if (vHeight > 0 && vHeight < m_MaxHeight) {
        m_MinHeight = vHeight;
        Apply();
    }
}

void clsControlSize::SetMaxHeight(int vHeight)
{
    if (vHeight > m_MinHeight && vHeight > 0) {
        m_MaxHeight = vHeight;
        Apply();
    }
}

void clsControlSize::Attach(QWidget* vhWnd)
{
    // Restoring first means that attaching the same widget again saves its own limits, not the
    // imposed ones.
    Detach();
    if (vhWnd == nullptr) {
        return;
    }
    m_hWnd = vhWnd;
    m_OwnMinimum = vhWnd->minimumSize();
    m_OwnMaximum = vhWnd->maximumSize();
    Apply();
}

void clsControlSize::Detach()
{
    if (m_hWnd) {
        m_hWnd->setMinimumSize(m_OwnMinimum);
        m_hWnd->setMaximumSize(m_OwnMaximum);
    }
    m_hWnd = nullptr;
}

void clsControlSize::Apply()
{
    if (m_hWnd) {
        m_hWnd->setMinimumSize(m_MinWidth, m_MinHeight);
        m_hWnd->setMaximumSize(m_MaxWidth, m_MaxHeight);
    }
}
