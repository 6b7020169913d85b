#pragma once

#include <cstdint>
#include <vector>

#include "glimra/pixels/ImageGetter.h"
#include "glimra/pixels/PixelFormat.h"
#include "glimra/region/Point.h"

namespace glimra {

class ColourCube;
class PixelFrame;
class ServerMessageWriter;

// Reads rectangles of the shared frame in the frame's own pixel format and
// delivers them in the format a viewer asked for. A lookup table is built once
// per pair of formats, so that each pixel costs one look-up (single table) or
// three look-ups and two additions (one table part per channel).
class PixelTranslator : public ImageGetter {
public:
    // Table, source format, first source pixel, source stride (pixels), target
    // format, first target pixel, target stride (pixels), width, height.
    using Function = void (*)(const void* table, const PixelFormat& in, const uint8_t* source, int sourceStride,
                              const PixelFormat& out, uint8_t* target, int targetStride, int width, int height);

    PixelTranslator() = default;
    PixelTranslator(const PixelTranslator&) = delete;
    PixelTranslator& operator=(const PixelTranslator&) = delete;

    // Chooses the translation from the source frame's format to `target` and
    // builds its table. With a writer, a colour map the viewer needs (the
    // frame's own or a 6 x 6 x 6 cube) is sent at once. Failures leave no
    // translation chosen.
    void Init(PixelFrame& source, const PixelFormat& target, ServerMessageWriter* writer = nullptr);

    // Translates a rectangle of the source, in the owner's coordinates (the
    // origin is subtracted first), into `destination`, whose rows are
    // `stride` pixels apart (0: the rectangle's width). Only the part inside
    // the source is read; the rest of the destination stays as it is.
    void GetImage(void* destination, const Rect& rect, int stride = 0) override;
    // Translates `count` pixels held in one row.
    void TranslateRow(const void* source, void* target, int count);
    // The frame's colour map changed at [first, first + count); count 0 means
    // up to the end of the map.
    void SetColourMapEntries(int first, int count, ServerMessageWriter* writer);

    void SetOrigin(const Point& origin) { origin_ = origin; }
    bool HasFunction() const { return function_ != nullptr; }
    const PixelFormat& TargetFormat() const { return target_; }

    // The cube sent to colour-mapped viewers of a true-colour frame.
    static constexpr int kCubeLevels = 6;

private:
    template <typename T>
    std::vector<T>& Table();
    const void* TableData() const;

    void ChooseForTrueColourTarget();
    void ChooseForColourMappedTarget(ServerMessageWriter* writer);
    void BuildColourMapTable(int code);
    void BuildTrueColourTable(int code);
    void BuildCubeTable(const ColourCube& cube, int code);
    void BuildRgbTables(int code);
    void BuildRgbCubeTables(const ColourCube& cube, int code);
    // Throws the builder's code when a multi-byte source is not in host order.
    void RequireHostOrder(int code) const;

    PixelFrame* source_ = nullptr;
    PixelFormat target_;
    Function function_ = nullptr;
    std::vector<uint8_t> table8_;
    std::vector<uint16_t> table16_;
    std::vector<uint32_t> table32_;
    Point origin_;
};

}  // namespace glimra
