/*
 * Turns the hex and plain text of test tables into bytes, and values into short strings, so that a
 * failed comparison prints both sides readably. A region is described through its list of
 * rectangles, and that list through the single rectangle.
 */
#include "TestHelpers.h"

#include <cctype>
#include <stdexcept>

namespace glimra {

std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : text) {
        // The cast matters: isxdigit is undefined for a negative char.
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
        else if (c != ' ') throw std::invalid_argument("not hex: " + text);
    }
    // Digits pair up across blanks, so "0400 03" gives 4, 0, 3. An even count guarantees two
    // digits to every substr below.
    if (digits.size() % 2 != 0) throw std::invalid_argument("odd hex: " + text);
    for (size_t i = 0; i < digits.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> Text(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Describe(const PixelFormat& f)
{
    return std::to_string(f.bpp) + "/" + std::to_string(f.depth) + (f.bigEndian ? " be" : " le") +
           (f.trueColour ? " tc " : " cm ") + std::to_string(f.redMax) + "," + std::to_string(f.greenMax) + "," +
           std::to_string(f.blueMax) + " " + std::to_string(f.redShift) + "," + std::to_string(f.greenShift) + "," +
           std::to_string(f.blueShift);
}

std::string Describe(const Rect& r)
{
    return "(" + std::to_string(r.x1) + "," + std::to_string(r.y1) + "," + std::to_string(r.x2) + "," +
           std::to_string(r.y2) + ")";
}

std::string Describe(const std::vector<Rect>& rects)
{
    std::string text;
    // The blank goes before each rectangle but the first, so an empty list gives an empty string.
    for (const Rect& r : rects) text += (text.empty() ? "" : " ") + Describe(r);
    return text;
}

std::string Describe(const Region& region)
{
    std::vector<Rect> rects;
    region.GetRects(rects, true, true, 0);
    return Describe(rects);
}

}  // namespace glimra
