#pragma once

#include <cstdint>
#include <memory>

#include "glimra/pixels/DibSectionFrame.h"
#include "glimra/region/Rect.h"

namespace glimra {

class CursorReceiver;
class PixelImage;
class Region;

// The sharing side's copy of the screen: a frame over the root window in the
// screen's own pixel format, refreshed rectangle by rectangle from the server
// (through MIT-SHM when it offers it), with the default colour map as its
// colour map on colour-mapped screens. Size and format are fixed at
// construction.
class ScreenFrame : public DibSectionFrame {
public:
    // Shows `rect` of the root window (an empty one: the whole screen),
    // clipped to the root window, since the server grabs nothing beyond it.
    // The root's geometry unreadable: CriticalException 19.
    explicit ScreenFrame(_XDisplay* display, const Rect& rect = Rect());
    ~ScreenFrame() override;

    // Both throw GlimraException 36 (77 and 82): only construction sets them.
    void SetPixelFormat(const PixelFormat& format) override;
    void SetSize(int width, int height) override;

    // Grabs every rectangle of the region, band by band from the top, then
    // waits for the server.
    void GrabRegion(const Region& region) override;
    // Copies one rectangle of the screen (frame coordinates, clipped to the
    // frame) into the frame at its place. A failed grab throws
    // CriticalException 2 with the X error unless grab errors are ignored,
    // when the frame keeps its earlier pixels there.
    void GrabRect(const Rect& rect);
    // Reloads the colour map from the default colormap on colour-mapped
    // screens (the built-in palette when that cannot be read).
    void UpdateColourMap();
    // Hands the current cursor image to the receiver, converted to the
    // frame's format; cursor 0 hands the empty cursor. The image cannot be
    // read: CriticalException 25.
    void SetCursorFromIcon(unsigned long cursor, CursorReceiver& receiver);

    void SetIgnoreGrabErrors(bool ignore) { ignoreGrabErrors_ = ignore; }
    bool IgnoreGrabErrors() const { return ignoreGrabErrors_; }
    // The part of the root window the frame shows.
    const Rect& CaptureRect() const { return capture_; }

    // Entry `index` of the palette used when the colour map cannot be read:
    // bit 0 red, bit 1 green, bit 2 blue, at 0x7f00 when bit 3 is set and
    // 0xff00 otherwise.
    static void BuiltInPaletteEntry(int index, uint16_t& red, uint16_t& green, uint16_t& blue);

private:
    // Each answers 0 on success, else the X error (or BadMatch).
    int GrabShared(const Rect& area);
    int GrabPlain(const Rect& area);
    // Copies rows of `rows` image memory, `pitch` bytes apart, to the area.
    void PlaceRows(const Rect& area, const uint8_t* rows, int pitch);
    // Zeroes the bits of each pixel outside the three channels (the pad byte
    // of 32-bit pixels), which the server may leave set, so that equal
    // colours are equal pixels.
    void ClearUnusedBits(const Rect& area);

    Rect capture_;
    bool ignoreGrabErrors_ = false;
    // Shared memory for rectangles narrower than the frame, made when first
    // needed; when the server refuses it, such rectangles are read without.
    std::unique_ptr<PixelImage> scratch_;
    bool scratchRefused_ = false;
};

}  // namespace glimra
