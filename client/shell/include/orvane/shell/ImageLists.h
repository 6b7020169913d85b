#pragma once

#include <QPixmap>

// The main window's pictures, drawn by the client itself: the toolbar's
// images (ctrlMainToolbarEnabled and ctrlMainToolbarDisabled, 24 x 24, eleven
// each, numbered from 0 as the command states name them) and the page pictures
// of the folder tree (ctrlTreeImageList) and the property bar
// (ctrlTitleBarImages), numbered from 1 to 10 as g_PageImages names them.
namespace orvane {

inline constexpr int kToolbarImageCount = 11;
inline constexpr int kToolbarImageSize = 24;
inline constexpr int kPageImageCount = 10;

// Index outside 0..10: an empty picture.
QPixmap ToolbarImage(int index, bool enabled);
// Index outside 1..10: an empty picture.
QPixmap PageImage(int index, int size);

}  // namespace orvane
