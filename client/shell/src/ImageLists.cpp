/*
 * Paints the toolbar and page pictures at run time: a coloured rounded square with a bold
 * character on it. The two public functions check their index, pick a row of their constant table
 * and hand it to Draw; a bad index gives a null pixmap. Nothing is cached, so each call paints
 * afresh.
 */
#include "orvane/shell/ImageLists.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace orvane {

namespace {

struct Glyph {
    const char* text;
    QRgb colour;
};

// Toolbar images by index: LogOut, Exit, Line, Video, Voice, Receive, Refresh,
// HangUp, Transfer, HoldOn, Return.
constexpr Glyph kToolbarGlyphs[kToolbarImageCount] = {
    {"\u21a9", 0x2e7d32}, {"X", 0xc62828}, {"L", 0x1565c0}, {"\u25a3", 0x6a1b9a}, {"\u266a", 0x00838f},
    {"\u2709", 0xef6c00}, {"\u21bb", 0x2e7d32}, {"\u260e", 0xc62828}, {"\u21c4", 0x1565c0},
    {"||", 0x795548}, {"\u25b6", 0x2e7d32},
};

// Page pictures 1..10: inbox, (unused), address book, (unused), current user,
// call history, status, department, missed calls, conferences.
constexpr Glyph kPageGlyphs[kPageImageCount] = {
    {"\u2709", 0xef6c00}, {"?", 0x9e9e9e}, {"\u263a", 0x1565c0}, {"?", 0x9e9e9e}, {"\u263b", 0x2e7d32},
    {"\u231a", 0x6d4c41}, {"i", 0x00838f}, {"\u2302", 0x3949ab}, {"!", 0xc62828}, {"\u260e", 0x6a1b9a},
};

QPixmap Draw(const Glyph& glyph, int size, bool grey)
{
    QPixmap picture(size, size);
    // A new pixmap has undefined contents; without this the margin and corners would show garbage.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = QColor::fromRgb(glyph.colour);
    if (grey) {
        // The grey keeps a trace of the colour's brightness, within 140 to 203: 0xc62828 has qGray
        // 94, so its level is 140 + 23 = 163.
        const int level = 140 + qGray(colour.rgb()) / 4;
        colour = QColor(level, level, level);
    }
    QPainterPath disc;
    const qreal margin = size / 12.0;
    disc.addRoundedRect(QRectF(margin, margin, size - 2 * margin, size - 2 * margin), size / 5.0, size / 5.0);
    painter.fillPath(disc, colour);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(size * 3 / 5);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(grey ? QColor(235, 235, 235) : QColor(Qt::white));
    painter.drawText(picture.rect(), Qt::AlignCenter, QString::fromUtf8(glyph.text));
    return picture;
}

}  // namespace

QPixmap ToolbarImage(int index, bool enabled)
{
    if (index < 0 || index >= kToolbarImageCount) {
        return {};
    }
    return Draw(kToolbarGlyphs[index], kToolbarImageSize, !enabled);
}

// Page indexes start at 1, unlike the toolbar's: index 1 reads row 0, and index 0 gives a null
// pixmap.
QPixmap PageImage(int index, int size)
{
    if (index < 1 || index > kPageImageCount || size <= 0) {
        return {};
    }
    return Draw(kPageGlyphs[index - 1], size, false);
}

}  // namespace orvane
