#pragma once

#include <QtGlobal>

// The vertical split of the main window's document area between the page
// form and its detail form, in twips: the arithmetic of ArangeControls apart
// from the windows, so that it can be checked case by case.
namespace orvane {

struct PageLayoutInput {
    double clientHeight = 0;    // H: the document area's inner height
    double barHeight = 0;       // P: the property bar's height
    double twipsPerPixel = 15;  // T: vertical twips per screen pixel
    bool hasDetail = false;     // the page has a detail form
    // BottomHeight of the current page: -1 while unset.
    qint32 storedHeight = -1;
};

struct PageLayoutResult {
    double pageHeight = 0;     // height of the page form
    double detailHeight = 0;   // height of the detail form
    double detailTop = 0;      // top of the detail form
    qint32 storedHeight = -1;  // BottomHeight after the layout
    qint32 maxDetailPixels = 0;  // the detail form's MaxHeight, pixels
};

// Lays out a page: without a detail form the page form takes everything under
// the property bar. With one, an unset stored height becomes 0.33 of the room
// under the bar (at least 100 twips); the detail form takes the stored height
// and the page form the rest, but never less than 100 pixels: then the stored
// height is cut to what is left. The detail form may be dragged up until the
// page form has 100 pixels.
PageLayoutResult ArrangePage(const PageLayoutInput& input);

}  // namespace orvane
