// Runs arbitrary sequences of region, change-tracker and pixel-buffer
// operations with arbitrary rectangles and deltas (far outside the frame and
// the 16-bit range included). The sanitizers check that no operation reads or
// writes outside its memory.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "glimra/capture/ChangeTracker.h"
#include "glimra/capture/ClippedChangeSink.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/CursorImage.h"
#include "glimra/pixels/OwnedPixelFrame.h"
#include "glimra/server/ComparingChangeTracker.h"

using namespace glimra;

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return offset_ >= size_; }
    // Past the end this gives 0 and the offset stays put, so an operation begun on the last bytes
    // still gets all its operands.
    uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
    // Mostly small values near the frame, sometimes extreme ones.
    int32_t Coordinate()
    {
        // The top two bits choose the range: -8 to 55, -64 to 188 in steps of 4, or one of two
        // extremes of either sign. 0x4A falls in the second and gives 10 * 4 - 64 = -24.
        uint8_t b = Byte();
        switch (b >> 6) {
        case 0: return int32_t(b & 0x3f) - 8;
        case 1: return int32_t(b & 0x3f) * 4 - 64;
        case 2: return (b & 1) ? 40000 : -40000;
        default: return (b & 1) ? 2147483000 : -2147483000;
        }
    }
    // C++ leaves the order of these calls open, so which input byte becomes which edge depends on
    // the compiler.
    Rect AnyRect() { return Rect(Coordinate(), Coordinate(), Coordinate(), Coordinate()); }
    Point AnyPoint() { return Point(Coordinate(), Coordinate()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    static const int kBpp[] = {8, 16, 32, 24};
    PixelFormat format(kBpp[in.Byte() % 4], 24, false, true, 255, 255, 255, 16, 8, 0);
    // Width is at most 69 and height at most 49; either may be 0, so empty frames are tried too.
    OwnedPixelFrame frame(format, in.Byte() % 70, in.Byte() % 50);
    ComparingChangeTracker comparing(frame);
    ChangeTracker tracker(true);
    ClippedChangeSink clipped(tracker);
    // Copies sent through the sink in case 8 are limited to the frame, while case 9 gives the same
    // tracker unclipped rectangles.
    clipped.SetClip(Region(Rect(0, 0, frame.Width(), frame.Height())));
    CursorImage cursor;
    cursor.SetPixelFormat(format);
    // Larger than any rectangle the packed operations below may use.
    std::vector<uint8_t> pixels(70 * 50 * 4 + 16, 0x5a);

    try {
        while (!in.Empty()) {
            // Six coordinate bytes come before the operation's own byte, whether or not the
            // operation uses them.
            Rect r = in.AnyRect();
            Point d = in.AnyPoint();
            // Guards the operations that take the bare pixel pointer. The product is 64-bit
            // because sides of 80000 would overflow 32 bits. Only the size is limited, so the
            // rectangle may still lie outside the frame.
            bool small = r.Width() > 0 && r.Height() > 0 && int64_t(r.Width()) * r.Height() <= 70 * 50 &&
                         r.Width() <= 70;
            switch (in.Byte() % 12) {
            case 0: frame.FillRect(r, 0x12345678); break;
            case 1: if (small) frame.ImageRect(r, pixels.data()); break;
            case 2: frame.CopyRect(r, d); break;
            case 3: if (small) frame.MaskRect(r, pixels.data(), pixels.data()); break;
            // This writes into the shared buffer, so later image and mask operations draw from
            // what was read here.
            case 4: if (small) frame.GetImage(pixels.data(), r); break;
            case 5: comparing.AddChanged(Region(r)); break;
            case 6: comparing.AddCopied(Region(r), d); break;
            case 7: comparing.Compare(); comparing.Clear(); break;
            case 8: clipped.AddCopied(Region(r), d); break;
            case 9: {
                UpdateInfo info;
                tracker.AddChanged(Region(r));
                tracker.GetUpdateInfo(info, Region(in.AnyRect()));
                // Takes out only what was just reported; other changes stay for a later round.
                tracker.Subtract(info.changed);
                break;
            }
            case 10: {
                Region region(r);
                region.Translate(d);
                std::vector<Rect> rects;
                region.Union(Region(in.AnyRect())).GetRects(rects, d.x <= 0, d.y <= 0, in.Byte());
                break;
            }
            case 11:
                cursor.SetSize(in.Byte() % 40, in.Byte() % 40);
                // The mask pointer is checked because the size just set may be 0 by 0.
                if (cursor.Mask() != nullptr) cursor.Mask()[0] = in.Byte();
                if (in.Byte() & 1) cursor.Outline(7);
                else cursor.Crop();
                break;
            }
        }
    } catch (const GlimraException&) {
        // 24 bits per pixel: fills are refused.
    }
    return 0;
}
