#include "orvane/shell/PageLayout.h"

#include "orvane/shell/Twips.h"

namespace orvane {

PageLayoutResult ArrangePage(const PageLayoutInput& input)
{
    const double room = input.clientHeight - input.barHeight;
    PageLayoutResult result;
    result.storedHeight = input.storedHeight;
    if (!input.hasDetail) {
        result.pageHeight = room;
        return result;
    }
    // A detail form that has not stored its height yet gets the share it
    // would store itself on its first resize.
    if (result.storedHeight < 0) {
        result.storedHeight = static_cast<qint32>(RoundHalfEven(room * 0.33));
        if (result.storedHeight < 100) {
            result.storedHeight = 100;
        }
    }
    double top = static_cast<double>(RoundHalfEven(room - result.storedHeight));
    const double floor = input.twipsPerPixel * 100;
    if (floor > top) {
        top = static_cast<double>(RoundHalfEven(floor));
        result.storedHeight = static_cast<qint32>(RoundHalfEven(room - top));
    }
    result.pageHeight = top;
    result.maxDetailPixels = static_cast<qint32>(RoundHalfEven(room / input.twipsPerPixel - 100));
    result.detailHeight = result.storedHeight;
    result.detailTop = input.barHeight + result.pageHeight;
    return result;
}

}  // namespace orvane
