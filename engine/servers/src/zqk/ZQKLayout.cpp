/*
 * Measures, writes, skips, prints and compares single message fields, with one overload per C++
 * field type, so that a layout can treat its fields alike and let the type pick the code. Width
 * and Write of a type belong together: both must come to the same number of bytes, or a length
 * computed from widths would not fit the bytes written. Printing turns a value into text and
 * passes it, with few exceptions, through Emit, which applies the field's format.
 */
#include "corvex/servers/zqk/ZQKLayout.h"

#include <cstdio>
#include <cstring>

#include "ctl/Time.h"

namespace qsp::zqkfield {

namespace {

// A label Port with the value 5 gives two spaces, then "Port = 5" and a CR LF.
void Line(ctl::String& text, const char* label, const char* value) {
    text += "  ";
    text += label;
    text += " = ";
    text += value;
    text += "\r\n";
}

// One value in the field's shape: a line of its own, or a piece of a line.
void Emit(ctl::String& text, const ZQKFieldFormat& format, const char* value) {
    // Kinds other than Hidden and Inline share the default branch. Date is one of them: its text
    // is already made by the double overload, and here it is a line like the others.
    switch (format.print) {
    case ZQKPrint::Hidden:
        return;
    case ZQKPrint::Inline:
        text += format.label != nullptr ? format.label : "";
        text += value;
        text += format.after != nullptr ? format.after : "";
        return;
    default:
        Line(text, format.label, value);
        return;
    }
}

void PrintNumber(ctl::String& text, const ZQKFieldFormat& format, std::int64_t value) {
    // Numbers print as the peer's logs show them: a u32 in signed form.
    char digits[24];
    // 4294967295 prints as -1. An int takes at most 11 characters and the closing NUL, so 24 bytes
    // are enough.
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
    Emit(text, format, digits);
}

// Searches in table order, so the first of two equal values wins. The caller puts in the unknown
// text on nullptr.
const char* NameOf(const ZQKValueNames& names, std::uint32_t value) {
    for (const ZQKValueName& name : names.names) {
        if (name.value == value) {
            return name.name;
        }
    }
    return nullptr;
}

}  // namespace

std::uint32_t Width(bool) { return 1; }
std::uint32_t Width(std::uint8_t) { return 1; }
std::uint32_t Width(std::uint16_t) { return 2; }
std::uint32_t Width(std::uint32_t) { return 4; }
std::uint32_t Width(std::int32_t) { return 4; }
std::uint32_t Width(double) { return 8; }
std::uint32_t Width(const ctl::GlobalUniqueId&) { return 16; }
// "abc" takes 4 bytes with its NUL. Counting stops at the first NUL inside the text, which matches
// Write, where the text is passed as a C string.
std::uint32_t Width(const ctl::String& text) { return static_cast<std::uint32_t>(std::strlen(text.c_str())) + 1; }
// The blob's bytes and 4 more: 10 bytes take 14, an empty blob 4.
std::uint32_t Width(const ctl::MemoryBuffer& blob) { return 4 + blob.size; }
// A width of 0 marks an unused text. It is written as an empty one, a single NUL, while Skip
// accepts a text there.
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
    // An unused field may be at most 256 bytes wide, since its zeros are taken from this array.
    static constexpr std::uint8_t kZeros[256] = {};
    out.Append(kZeros, Width(unused));
}

bool Skip(ZQKFieldReader& reader, ZQKUnused unused) {
    if (unused.width == 0) {
        return reader.SkipText();
    }
    // Asked before the reader moves; afterwards the answer would concern the bytes behind the
    // field. The skip itself happens either way.
    const bool present = reader.Covers(unused.width);
    reader.Skip(unused.width);
    return present;
}

void Print(ctl::String& text, const ZQKFieldFormat& format, bool value) {
    Emit(text, format, value ? "true" : "false");
}

void Print(ctl::String& text, const ZQKFieldFormat& format, std::uint8_t value) {
    PrintNumber(text, format, value);
}

void Print(ctl::String& text, const ZQKFieldFormat& format, std::uint16_t value) {
    if (format.values == nullptr) {
        PrintNumber(text, format, value);
        return;
    }
    const char* name = NameOf(*format.values, value);
    if (format.print == ZQKPrint::Inline) {
        Emit(text, format, name != nullptr ? name : format.values->unknown);
        return;
    }
    // The lines below add to the text without going through Emit, so Hidden has to be honoured
    // here.
    if (format.print == ZQKPrint::Hidden) {
        return;
    }
    // A known value ends its line; an unknown one prints as it stands, with
    // or without a line end of its own.
    text += "  ";
    text += format.label;
    text += " = ";
    if (name != nullptr) {
        text += name;
        text += "\r\n";
    } else {
        text += format.values->unknown;
    }
}

void Print(ctl::String& text, const ZQKFieldFormat& format, std::uint32_t value) {
    if (format.bits == nullptr) {
        PrintNumber(text, format, value);
        return;
    }
    // One line per name, lowest bit first: a value of 5 with three names prints true, false, true.
    // The format's own label and print kind play no part.
    std::uint32_t bit = 1;
    for (const char* name : format.bits->bits) {
        Line(text, name, (value & bit) != 0 ? "true" : "false");
        bit <<= 1;
    }
}

void Print(ctl::String& text, const ZQKFieldFormat& format, std::int32_t value) {
    PrintNumber(text, format, value);
}

void Print(ctl::String& text, const ZQKFieldFormat& format, double value) {
    char digits[64];
    if (format.print == ZQKPrint::Date) {
        // A value that is no date prints as all zeros.
        ctl::SYSTEMTIME time;
        if (!ctl::VariantTimeToSystemTime(value, time)) {
            time = {};
        }
        // Month first, and slashes in the time as well: 5 March 2024, 14:07:09 prints as
        // 03/05/2024 14/07/09.
        std::snprintf(digits, sizeof digits, "%02d/%02d/%04d %02d/%02d/%02d", time.wMonth, time.wDay, time.wYear,
                      time.wHour, time.wMinute, time.wSecond);
    } else {
        // Six significant digits: 1234567 prints as 1.23457e+06.
        std::snprintf(digits, sizeof digits, "%g", value);
    }
    Emit(text, format, digits);
}

void Print(ctl::String& text, const ZQKFieldFormat& format, const ctl::GlobalUniqueId& value) {
    char guid[ctl::GlobalUniqueId::TextLength + 1] = {};
    value.ToString(guid, sizeof guid);
    Emit(text, format, guid);
}

void Print(ctl::String& text, const ZQKFieldFormat& format, const ctl::String& value) {
    Emit(text, format, value.c_str());
}

void Print(ctl::String& text, const ZQKFieldFormat& format, const ctl::MemoryBuffer& value) {
    // Only the byte count is printed, never the content.
    PrintNumber(text, format, value.size);
}

void PrintListHead(ctl::String& text, const ZQKFieldFormat& format, std::uint32_t count) {
    if (format.label != nullptr) {
        // The count gets a fresh format with just the label, so the list's after text is not used
        // up here but follows below, also when there is no label.
        PrintNumber(text, ZQKFieldFormat{format.label}, count);
    }
    if (format.after != nullptr) {
        text += format.after;
    }
}

bool Equal(const ctl::GlobalUniqueId& a, const ctl::GlobalUniqueId& b) { return a == b; }

bool Equal(const ctl::MemoryBuffer& a, const ctl::MemoryBuffer& b) {
    // The size is tested first because an empty buffer may have no data pointer to give to memcmp.
    return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

// Compares bits, not numbers: a NaN equals an identical NaN, while 0.0 and -0.0 differ.
bool Equal(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Six bytes, the length in front: ZQKMessage::Decode reads the frame length from the first four.
void WriteHeader(ctl::MemoryBuffer& out, std::uint32_t length, std::uint16_t id) { out << length << id; }

}  // namespace qsp::zqkfield
