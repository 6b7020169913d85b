#pragma once

#include <cstdint>

namespace ctl {
struct GlobalUniqueId;
class MemoryBuffer;
class String;
}

namespace qsp {

// Reads the fields of a received frame in wire order. The bytes come from the
// network, so every read looks only at what is present: a field that the frame
// does not cover keeps the caller's value (its default) and the cursor still
// moves past the field's width, so the fields behind it land where the layout
// puts them. A text without its NUL, or a blob whose count runs past the end,
// is not taken either; the cursor then moves to the end, since nothing behind
// such a field can be found any more.
class ZQKFieldReader {
public:
    ZQKFieldReader(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t offset = 0)
        : bytes_(bytes), size_(size), offset_(offset) {}

    bool Read(bool& value);
    bool Read(std::uint8_t& value);
    bool Read(std::uint16_t& value);
    bool Read(std::uint32_t& value);
    bool Read(std::int32_t& value);
    bool Read(double& value);
    bool Read(ctl::GlobalUniqueId& value);
    bool Read(ctl::String& value);
    bool Read(ctl::MemoryBuffer& value);

    // Moves past a field of fixed width without reading it.
    void Skip(std::uint32_t width) { Advance(width); }
    // Moves past a text without reading it; true when the text was there
    // with its NUL.
    bool SkipText();
    // Moves to the end of the frame: nothing behind a malformed field can be
    // found any more.
    void SkipToEnd() { offset_ = offset_ > size_ ? offset_ : size_; }
    // Takes every byte from the cursor to the end of the frame; false when
    // none is left.
    bool ReadRest(ctl::MemoryBuffer& value);

    std::uint32_t Offset() const { return offset_; }
    // Whether a field starting at the cursor and `width` bytes wide is present.
    bool Covers(std::uint32_t width) const {
        return offset_ <= size_ && width <= size_ - offset_;
    }

private:
    template <typename T>
    bool ReadFixed(T& value);
    void Advance(std::uint64_t width);
    // Finds the NUL that ends the text at the cursor; false when there is no
    // text there or it is not terminated inside the frame.
    bool FindTextEnd(std::uint32_t& end) const;
    // Moves past a text that is absent or not terminated.
    void PassMissingText();

    const std::uint8_t* bytes_;
    std::uint32_t size_;
    std::uint32_t offset_;
};

}  // namespace qsp
