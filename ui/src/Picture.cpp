/*
 * Builds a picture from either a bitmap or an icon, which also records a size and a flag.
 */
#include "zarno/ui/Picture.h"

Picture Picture::FromBitmap(const QPixmap& bitmap) {
    Picture picture;
    picture.m_Bitmap = bitmap;
    return picture;
}

Picture Picture::FromIcon(const QIcon& icon, const QSize& size) {
    Picture picture;
    picture.m_Icon = icon;
    picture.m_IconSize = size;
    picture.m_IsIcon = true;
    return picture;
}
