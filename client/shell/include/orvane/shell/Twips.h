#pragma once

#include <QtGlobal>

#include <cmath>

// The window layouts give places and sizes in twips; the screen has 15 twips
// to a pixel (96 dots per inch), as the client always assumed.
namespace orvane {

inline constexpr int kTwipsPerPixel = 15;

// Rounding to the nearest whole number, halves to the even one, as the
// layout arithmetic rounds.
inline qint64 RoundHalfEven(double value)
{
    return static_cast<qint64>(std::nearbyint(value));
}

constexpr int Px(int twips)
{
    return twips / kTwipsPerPixel;
}

// A length in twips as whole pixels, rounded.
inline int TwipsToPixels(double twips)
{
    return static_cast<int>(RoundHalfEven(twips / kTwipsPerPixel));
}

constexpr int PixelsToTwips(int pixels)
{
    return pixels * kTwipsPerPixel;
}

}  // namespace orvane
