/*
 * Paints a synthetic desktop in layers, later ones covering earlier ones: background, icons, two
 * windows, a photo, the task bar and a noise patch. One generator, seeded once, is passed through
 * the painters, so an added or removed draw changes what is painted after it.
 */
#include "glimra/testing/DesktopContent.h"

#include <algorithm>
#include <cstdint>
#include <random>

#include "glimra/pixels/PixelFrame.h"

namespace glimra {

namespace {

// Clamping keeps a channel from spilling into its neighbour: the photo's noise can ask for -4 or
// 258.
uint32_t Rgb(int r, int g, int b)
{
    return (uint32_t(std::clamp(r, 0, 255)) << 16) | (uint32_t(std::clamp(g, 0, 255)) << 8) |
           uint32_t(std::clamp(b, 0, 255));
}

// Rows of glyph-like strokes: each glyph a few dark pixels in a 6 x 9 cell,
// with gaps between words and lines.
void PaintText(PixelFrame& frame, const Rect& area, std::mt19937& random)
{
    const uint32_t ink = Rgb(20, 20, 30);
    for (int line = area.y1 + 4; line + 9 < area.y2; line += 14) {
        int x = area.x1 + 6;
        // The line ends at a random point within the area; the max keeps the modulus from being
        // zero in a narrow one.
        int lineEnd = area.x1 + int(random() % uint32_t(std::max(area.Width() - 12, 1))) + 6;
        while (x + 6 < std::min(lineEnd, area.x2 - 6)) {
            int word = 2 + int(random() % 8);
            for (int c = 0; c < word && x + 6 < area.x2 - 6; ++c, x += 6) {
                uint32_t shape = random();
                for (int bit = 0; bit < 20; ++bit)
                    if (shape & (1u << bit)) {
                        // Twenty bits fill 4 columns by 5 rows, two pixels apart, with odd columns
                        // one pixel higher. Bit 6 lands at x + 2, line + 3, and bit 7 at x + 3,
                        // line + 2.
                        int gx = x + bit % 4, gy = line + 1 + (bit / 4) * 2 - (bit & 1);
                        frame.FillRect(Rect(gx, gy, gx + 1, gy + 1), ink);
                    }
            }
            x += 6;
        }
    }
}

void PaintPhoto(PixelFrame& frame, const Rect& area, std::mt19937& random)
{
    for (int y = area.y1; y < area.y2; ++y)
        for (int x = area.x1; x < area.x2; ++x) {
            int u = (x - area.x1) * 255 / std::max(area.Width(), 1), v = (y - area.y1) * 255 / std::max(area.Height(), 1);
            // One value from -4 to 4 shifts all three channels of a pixel alike.
            int noise = int(random() % 9) - 4;
            frame.FillRect(Rect(x, y, x + 1, y + 1), Rgb(u + noise, (u + v) / 2 + noise, 255 - v + noise));
        }
}

void PaintWindow(PixelFrame& frame, const Rect& area, std::mt19937& random)
{
    frame.FillRect(area, Rgb(160, 160, 160));
    frame.FillRect(Rect(area.x1 + 1, area.y1 + 1, area.x2 - 1, area.y1 + 22), Rgb(40, 80, 160));
    for (int b = 0; b < 3; ++b) {
        int x = area.x2 - 20 - b * 20;
        frame.FillRect(Rect(x, area.y1 + 4, x + 16, area.y1 + 19), Rgb(200, 200, 200));
    }
    Rect client(area.x1 + 3, area.y1 + 25, area.x2 - 3, area.y2 - 3);
    frame.FillRect(client, Rgb(255, 255, 255));
    PaintText(frame, client, random);
}

}  // namespace

void PaintDesktopContent(PixelFrame& frame, uint32_t seed)
{
    std::mt19937 random(seed);
    const int w = frame.Width(), h = frame.Height();
    frame.FillRect(Rect(0, 0, w, h), Rgb(0, 100, 120));

    // Desktop icons down the left edge, a few colours each.
    for (int y = 10; y + 40 < h; y += 70)
        for (int i = 0; i < 4; ++i)
            frame.FillRect(Rect(12 + i * 8, y + i * 6, 44 - i * 4, y + 40 - i * 3),
                           Rgb(int(random() % 256), int(random() % 256), int(random() % 256)));

    PaintWindow(frame, Rect(w / 12, h / 10, w * 7 / 12, h * 8 / 10), random);
    // This window overlaps the first: at a width of 1200 the first spans 100 to 700 and this one
    // 600 to 1100.
    Rect photoWindow(w / 2, h / 5, w * 11 / 12, h * 7 / 10);
    PaintWindow(frame, photoWindow, random);
    // The rectangle equals the client area in PaintWindow, so the photo covers the text just
    // painted there, whose draws have still advanced the generator.
    PaintPhoto(frame, Rect(photoWindow.x1 + 3, photoWindow.y1 + 25, photoWindow.x2 - 3, photoWindow.y2 - 3), random);

    // A task bar with buttons, and a small patch of pure noise (a video).
    frame.FillRect(Rect(0, h - h / 24 - 1, w, h), Rgb(30, 30, 40));
    for (int x = 4; x + 150 < w; x += 160) frame.FillRect(Rect(x, h - h / 24 + 2, x + 150, h - 3), Rgb(60, 60, 80));
    // The patch is at least one pixel each way, and the loops cut it off at the frame's edge.
    Rect video(w * 3 / 5, h * 3 / 4, w * 3 / 5 + std::max(w / 20, 1), h * 3 / 4 + std::max(h / 20, 1));
    for (int y = video.y1; y < std::min(video.y2, h); ++y)
        for (int x = video.x1; x < std::min(video.x2, w); ++x)
            frame.FillRect(Rect(x, y, x + 1, y + 1), random() & 0xffffff);
}

}  // namespace glimra
