/*
 * Turns single field values into frame bytes, byte counts, dump text and comparisons, one overload
 * per field type, so the table walker can choose by the member's static type. Width and Write for
 * a type must agree byte for byte: Encode puts the summed widths into the header before a field is
 * written. Numeric and text Print overloads funnel into Line, which fixes the shape of a dump
 * line.
 */
#include "zqk/ZQKLayout.h"

#include <cstdio>
#include <cstring>

namespace qsp::zqkfield {

namespace {

void Line(ctl::String& text, const char* label, const char* value) {
    text += "  ";
    text += label;
    text += " = ";
    text += value;
    text += "\r\n";
}

void PrintNumber(ctl::String& text, const ZQKFieldFormat& format, std::int64_t value) {
    // Rows built as Hidden have a null label, so this test has to come before Line appends it.
    if (format.print == ZQKPrint::Hidden) {
        return;
    }
    // Numbers print as the peer's logs show them: a u32 in signed form.
    char digits[24];
    // For example, 4294967295 prints as -1, while u8 and u16 values keep their sign-free form.
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
    Line(text, format.label, digits);
}

}  // namespace

std::uint32_t Width(bool) { return 1; }
std::uint32_t Width(std::uint8_t) { return 1; }
std::uint32_t Width(std::uint16_t) { return 2; }
std::uint32_t Width(std::uint32_t) { return 4; }
std::uint32_t Width(std::int32_t) { return 4; }
std::uint32_t Width(double) { return 8; }
std::uint32_t Width(const ctl::GlobalUniqueId&) { return 16; }
// Counts up to the first NUL plus the terminator, so "abc" takes 4 bytes and an empty text 1.
std::uint32_t Width(const ctl::String& text) { return static_cast<std::uint32_t>(std::strlen(text.c_str())) + 1; }
// Four bytes precede the content, so a 5-byte blob takes 9 and an empty one 4.
std::uint32_t Width(const ctl::MemoryBuffer& blob) { return 4 + blob.size; }
// Width 0 stands for an empty text, which is a lone terminator and still takes one byte.
std::uint32_t Width(ZQKUnused unused) { return unused.width == 0 ? 1 : unused.width; }

void Write(ctl::MemoryBuffer& out, bool value) { out << value; }
void Write(ctl::MemoryBuffer& out, std::uint8_t value) { out << value; }
void Write(ctl::MemoryBuffer& out, std::uint16_t value) { out << value; }
void Write(ctl::MemoryBuffer& out, std::uint32_t value) { out << value; }
void Write(ctl::MemoryBuffer& out, std::int32_t value) { out << value; }
void Write(ctl::MemoryBuffer& out, double value) { out << value; }
void Write(ctl::MemoryBuffer& out, const ctl::GlobalUniqueId& value) { out << value; }
void Write(ctl::MemoryBuffer& out, const ctl::String& value) { out << value.c_str(); }
void Write(ctl::MemoryBuffer& out, const ctl::MemoryBuffer& value) { out << value; }

void Write(ctl::MemoryBuffer& out, ZQKUnused unused) {
    // A width is a u8, at most 255, so this block covers every case.
    static constexpr std::uint8_t kZeros[256] = {};
    out.Append(kZeros, Width(unused));
}

void Skip(ZQKFieldReader& reader, ZQKUnused unused) {
    // A text has no fixed length on the wire, so it is skipped by its content, not by the single
    // byte Write produces.
    if (unused.width == 0) {
        reader.SkipText();
    } else {
        reader.Skip(unused.width);
    }
}

void Print(ctl::String& text, const ZQKFieldFormat& format, bool value) {
    if (format.print != ZQKPrint::Hidden) {
        Line(text, format.label, value ? "true" : "false");
    }
}

void Print(ctl::String& text, const ZQKFieldFormat& format, std::uint8_t value) {
    PrintNumber(text, format, value);
}

void Print(ctl::String& text, const ZQKFieldFormat& format, std::uint16_t value) {
    if (format.values == nullptr) {
        PrintNumber(text, format, value);
        return;
    }
    text += "  ";
    text += format.label;
    text += " = ";
    // A linear search; the first row with the value wins, and the return keeps the unknown text
    // from following it.
    for (const ZQKValueName& name : format.values->names) {
        if (name.value == value) {
            text += name.name;
            text += "\r\n";
            return;
        }
    }
    text += format.values->unknown;
}

void Print(ctl::String& text, const ZQKFieldFormat& format, std::uint32_t value) {
    if (format.bits == nullptr) {
        PrintNumber(text, format, value);
        return;
    }
    std::uint32_t bit = 1;
    // With three names, a value of 5 prints true, false, true; bits beyond the last name are not
    // shown.
    for (const char* name : format.bits->bits) {
        Line(text, name, (value & bit) != 0 ? "true" : "false");
        bit <<= 1;
    }
}

void Print(ctl::String& text, const ZQKFieldFormat& format, std::int32_t value) {
    PrintNumber(text, format, value);
}

void Print(ctl::String& text, const ZQKFieldFormat& format, double value) {
    if (format.print != ZQKPrint::Hidden) {
        char digits[40];
        // %g keeps six significant digits, so 0.1234567 prints as 0.123457.
        std::snprintf(digits, sizeof digits, "%g", value);
        Line(text, format.label, digits);
    }
}

void Print(ctl::String& text, const ZQKFieldFormat& format, const ctl::GlobalUniqueId& value) {
    if (format.print != ZQKPrint::Hidden) {
        char guid[ctl::GlobalUniqueId::TextLength + 1] = {};
        value.ToString(guid, sizeof guid);
        Line(text, format.label, guid);
    }
}

void Print(ctl::String& text, const ZQKFieldFormat& format, const ctl::String& value) {
    if (format.print != ZQKPrint::Hidden) {
        Line(text, format.label, value.c_str());
    }
}

void Print(ctl::String& text, const ZQKFieldFormat& format, const ctl::MemoryBuffer& value) {
    if (format.print != ZQKPrint::Hidden) {
        PrintNumber(text, format, value.size);
    }
}

bool Equal(const ctl::GlobalUniqueId& a, const ctl::GlobalUniqueId& b) { return a == b; }

bool Equal(const ctl::MemoryBuffer& a, const ctl::MemoryBuffer& b) {
    // Sizes are compared first so memcmp stays within both blobs; two empty ones are equal without
    // their data pointers being touched.
    return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

// Identical NaNs are therefore equal, while 0.0 and -0.0 differ.
bool Equal(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void WriteHeader(ctl::MemoryBuffer& out, std::uint32_t length, std::uint16_t id) { out << length << id; }

}  // namespace qsp::zqkfield
