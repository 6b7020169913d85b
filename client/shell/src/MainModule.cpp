#include "orvane/MainModule.h"

#include "orvane/clsModalFormContainer.h"

namespace MainModule {

void InitColors()
{
    g_ColorWindow = Rgb(255, 255, 255);
    g_ColorSelection = Rgb(103, 155, 129);
    g_ColorCaption = Rgb(125, 136, 141);
    g_ColorCaptionText = Rgb(255, 255, 255);
    g_ColorDialog = Rgb(201, 201, 201);
    g_ColorText = Rgb(0, 0, 0);
    g_ColorActiveCaption = Rgb(10, 36, 106);
    g_GridColors = {Rgb(201, 201, 201), Rgb(0, 0, 255)};
}

void ResetPageSplitTable()
{
    for (auto& split : PageSplitTable) {
        split = PageSplit{};
    }
}

void InitPageImages()
{
    static constexpr qint32 kImages[] = {1, 2, 3, 4, 8, 9, 6, 7, 5, 0, 10};
    for (int page = 1; page <= g_PageImages.kSize; ++page) {
        g_PageImages[page] = kImages[page - 1];
    }
}

}  // namespace MainModule
