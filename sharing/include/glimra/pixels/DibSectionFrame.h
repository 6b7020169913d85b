#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "glimra/pixels/ColourMap.h"
#include "glimra/pixels/PixelFrame.h"

struct _XDisplay;

namespace glimra {

class PixelImage;

// A pixel frame whose memory is an X image (ZPixmap, rows padded to 32 bits)
// of a window or of the root window, held in MIT-SHM memory when the server
// offers it and the frame's format is the window's own, so that the server
// reads and writes its pixels without a copy. It carries a 256-entry colour
// map for colour-mapped formats and, from it, the table of window pixels that
// painting a colour-mapped frame into the window uses.
//
// No image exists until both a size and a format of non-zero depth are set;
// each later change of either makes a new image that keeps the overlapping
// picture. A change that fails leaves the frame as it was.
class DibSectionFrame : public PixelFrame, public ColourMap {
public:
    struct PaletteEntry {
        uint32_t red = 0;
        uint32_t green = 0;
        uint32_t blue = 0;
    };

    // For a window (the viewer's), and for the root window (the screen frame).
    DibSectionFrame(_XDisplay* display, unsigned long window);
    explicit DibSectionFrame(_XDisplay* display);
    ~DibSectionFrame() override;
    DibSectionFrame(const DibSectionFrame&) = delete;
    DibSectionFrame& operator=(const DibSectionFrame&) = delete;

    // Only 8, 16 and 32 bits per pixel, with channels a pixel can hold; any
    // other format of non-zero depth throws GlimraException 41/0. The format
    // then reads back from the image: bpp and depth 8 at 8 bits per pixel,
    // channels and depth from the masks above.
    void SetPixelFormat(const PixelFormat& format) override;
    int GetStride() const override { return stride_; }
    ColourMap* GetColourMap() const override { return const_cast<DibSectionFrame*>(this); }
    // Sides above 16384 (or below 0) throw CriticalException 4.
    virtual void SetSize(int width, int height);

    void Lookup(int index, uint16_t* red, uint16_t* green, uint16_t* blue) override;

    // Writes the palette into the colour table: for each index, the pixel of
    // the window's visual nearest to the entry's colour (CriticalException 8
    // when the window's colour map cannot be read).
    void RefreshColourTable();
    const std::array<uint32_t, 256>& ColourTable() const { return colourTable_; }

    // Written directly by the owner; RefreshColourTable makes it current.
    std::array<PaletteEntry, 256>& Palette() { return palette_; }

    // The X image holding the pixels, none while there is no image.
    PixelImage* Image() const { return image_.get(); }
    _XDisplay* Connection() const { return display_; }
    // The window, or the root window.
    unsigned long Drawable() const;

private:
    void Recreate(int width, int height, const PixelFormat& format);
    std::unique_ptr<PixelImage> MakeImage(int width, int height, const PixelFormat& format);
    bool SharedMemoryServes(const PixelFormat& format);
    void CopyPicture(const PixelImage& from, const PixelFormat& fromFormat, PixelImage& to,
                     const PixelFormat& toFormat, int width, int height);
    void ReadFormatBack();

    _XDisplay* display_;
    unsigned long window_;
    std::unique_ptr<PixelImage> image_;
    int stride_ = 0;
    std::array<PaletteEntry, 256> palette_{};
    std::array<uint32_t, 256> colourTable_{};
    // Set once the server has refused a segment, so none is tried again.
    bool sharedMemoryRefused_ = false;
};

}  // namespace glimra
