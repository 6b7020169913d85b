/*
 * Keeps either a bitmap or an icon, with one flag choosing which of the two IsSet and Size look
 * at; a default-constructed value is an unset bitmap, and the metatype declaration lets it travel
 * inside a QVariant.
 */
#pragma once

#include <QIcon>
#include <QMetaType>
#include <QPixmap>
#include <QSize>

// A picture of a window layout: a bitmap or an icon, or nothing.
class Picture {
public:
    Picture() = default;
    static Picture FromBitmap(const QPixmap& bitmap);
    static Picture FromIcon(const QIcon& icon, const QSize& size);

    bool IsSet() const { return m_IsIcon ? !m_Icon.isNull() : !m_Bitmap.isNull(); }
    bool IsIcon() const { return m_IsIcon; }
    QSize Size() const { return m_IsIcon ? m_IconSize : m_Bitmap.size(); }
    const QPixmap& Bitmap() const { return m_Bitmap; }
    const QIcon& Icon() const { return m_Icon; }

private:
    QPixmap m_Bitmap;
    QIcon m_Icon;
    QSize m_IconSize;
    bool m_IsIcon = false;
};

Q_DECLARE_METATYPE(Picture)
