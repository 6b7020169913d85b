#pragma once

#include <cstddef>
#include <cstdint>

namespace ctl {

class String;

// A 16-byte GUID in the platform's layout. Its text form is 36 upper-case hex
// digits with dashes and no braces: XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX.
struct GlobalUniqueId {
    static constexpr std::size_t TextLength = 36;

    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    // Writes the 36 characters and a NUL; needs an area of exactly 37 bytes,
    // otherwise writes nothing and returns false.
    bool ToString(char* text, std::size_t size) const;
    // Assigns the 36-character text to the string.
    bool ToString(String& text) const;
    // Reads a 36-character text; characters 8, 13, 18 and 23 are skipped whatever
    // they are, digits may be of either case and any other character counts as 0.
    // A missing text or one of another length leaves the value unchanged.
    void FromString(const char* text);
    void FromString(const String& text);

    friend bool operator==(const GlobalUniqueId&, const GlobalUniqueId&) = default;
};

}  // namespace ctl
