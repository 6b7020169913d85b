#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <variant>

#include "ctl/GlobalUniqueId.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "zqk/ZQKFieldReader.h"
#include "zqk/ZQKMessage.h"

namespace qsp {

// A message class describes its fields once, as a table of `ZQKField` rows in
// wire order; one walker encodes, decodes, sizes, compares and prints every
// message from that table. A class whose frame or text departs from the common
// shape overrides the operation concerned and can still use the walker for the
// rest (the protected `...Fields` helpers of `ZQKLayoutMessage`).

// One named value of an enumeration field.
struct ZQKValueName {
    std::uint32_t value;
    const char* name;
};

// How an enumeration prints: a known value as its name and CR LF, any other
// value as `unknown`, verbatim (with or without a line end of its own).
struct ZQKValueNames {
    std::span<const ZQKValueName> names;
    const char* unknown;
};

// A u32 of flag bits that prints one true/false line per bit, bit 0 first.
struct ZQKBitNames {
    std::span<const char* const> bits;
};

enum class ZQKPrint : std::uint8_t {
    Value,     // "  label = value"
    Hidden,    // carried but not printed
    BlobSize,  // a blob printed as its byte count
};

// A field that keeps its place and width on the wire but that nobody reads:
// `width` bytes written as zero, or an empty text when `width` is 0.
struct ZQKUnused {
    std::uint8_t width;
};

// How a field prints; independent of the message class.
struct ZQKFieldFormat {
    const char* label = nullptr;
    ZQKPrint print = ZQKPrint::Value;
    const ZQKValueNames* values = nullptr;
    const ZQKBitNames* bits = nullptr;
};

template <class M>
struct ZQKField {
    using Member = std::variant<bool M::*, std::uint8_t M::*, std::uint16_t M::*, std::uint32_t M::*,
                                std::int32_t M::*, double M::*, ctl::GlobalUniqueId M::*, ctl::String M::*,
                                ctl::MemoryBuffer M::*, ZQKUnused>;
    Member member;
    ZQKFieldFormat format;
};

// Builders for the rows of a layout table, e.g.
//   using F = ZQKFields<AgentLoginRejected>;
//   F::Value("Reason", &AgentLoginRejected::Reason, kLoginReasons)
template <class M>
struct ZQKFields {
    template <class T>
    static constexpr ZQKField<M> Value(const char* label, T M::*member) {
        return {member, {label}};
    }
    static constexpr ZQKField<M> Value(const char* label, std::uint16_t M::*member, const ZQKValueNames& names) {
        return {member, {label, ZQKPrint::Value, &names}};
    }
    static constexpr ZQKField<M> Flags(std::uint32_t M::*member, const ZQKBitNames& bits) {
        return {member, {nullptr, ZQKPrint::Value, nullptr, &bits}};
    }
    template <class T>
    static constexpr ZQKField<M> Hidden(T M::*member) {
        return {member, {nullptr, ZQKPrint::Hidden}};
    }
    static constexpr ZQKField<M> BlobSize(const char* label, ctl::MemoryBuffer M::*member) {
        return {member, {label, ZQKPrint::BlobSize}};
    }
    static constexpr ZQKField<M> Unused(std::uint8_t width) { return {ZQKUnused{width}, {}}; }
    static constexpr ZQKField<M> UnusedText() { return {ZQKUnused{0}, {}}; }
};

// The operations on one field value; the walker below picks them by type.
namespace zqkfield {
std::uint32_t Width(bool);
std::uint32_t Width(std::uint8_t);
std::uint32_t Width(std::uint16_t);
std::uint32_t Width(std::uint32_t);
std::uint32_t Width(std::int32_t);
std::uint32_t Width(double);
std::uint32_t Width(const ctl::GlobalUniqueId&);
std::uint32_t Width(const ctl::String& text);
std::uint32_t Width(const ctl::MemoryBuffer& blob);
std::uint32_t Width(ZQKUnused unused);

void Write(ctl::MemoryBuffer& out, bool value);
void Write(ctl::MemoryBuffer& out, std::uint8_t value);
void Write(ctl::MemoryBuffer& out, std::uint16_t value);
void Write(ctl::MemoryBuffer& out, std::uint32_t value);
void Write(ctl::MemoryBuffer& out, std::int32_t value);
void Write(ctl::MemoryBuffer& out, double value);
void Write(ctl::MemoryBuffer& out, const ctl::GlobalUniqueId& value);
void Write(ctl::MemoryBuffer& out, const ctl::String& value);
void Write(ctl::MemoryBuffer& out, const ctl::MemoryBuffer& value);
void Write(ctl::MemoryBuffer& out, ZQKUnused unused);

void Skip(ZQKFieldReader& reader, ZQKUnused unused);

void Print(ctl::String& text, const ZQKFieldFormat& format, bool value);
void Print(ctl::String& text, const ZQKFieldFormat& format, std::uint8_t value);
void Print(ctl::String& text, const ZQKFieldFormat& format, std::uint16_t value);
void Print(ctl::String& text, const ZQKFieldFormat& format, std::uint32_t value);
void Print(ctl::String& text, const ZQKFieldFormat& format, std::int32_t value);
void Print(ctl::String& text, const ZQKFieldFormat& format, double value);
void Print(ctl::String& text, const ZQKFieldFormat& format, const ctl::GlobalUniqueId& value);
void Print(ctl::String& text, const ZQKFieldFormat& format, const ctl::String& value);
void Print(ctl::String& text, const ZQKFieldFormat& format, const ctl::MemoryBuffer& value);

bool Equal(const ctl::GlobalUniqueId& a, const ctl::GlobalUniqueId& b);
bool Equal(const ctl::MemoryBuffer& a, const ctl::MemoryBuffer& b);
bool Equal(double a, double b);  // bit for bit, as the wire carries it
template <class T>
bool Equal(const T& a, const T& b) {
    return a == b;
}

// Writes the header of a frame of `length` bytes with the id.
void WriteHeader(ctl::MemoryBuffer& out, std::uint32_t length, std::uint16_t id);
}  // namespace zqkfield

// The walker over a layout table.
template <class M>
struct ZQKLayout {
    using Fields = std::span<const ZQKField<M>>;

    static std::uint32_t Size(const M& message, Fields fields) {
        std::uint32_t total = 0;
        for (const ZQKField<M>& field : fields) {
            std::visit(
                [&](auto member) {
                    if constexpr (std::is_same_v<decltype(member), ZQKUnused>) {
                        total += zqkfield::Width(member);
                    } else {
                        total += zqkfield::Width(message.*member);
                    }
                },
                field.member);
        }
        return total;
    }

    static void Write(const M& message, Fields fields, ctl::MemoryBuffer& out) {
        for (const ZQKField<M>& field : fields) {
            std::visit(
                [&](auto member) {
                    if constexpr (std::is_same_v<decltype(member), ZQKUnused>) {
                        zqkfield::Write(out, member);
                    } else {
                        zqkfield::Write(out, message.*member);
                    }
                },
                field.member);
        }
    }

    static void Read(M& message, Fields fields, ZQKFieldReader& reader) {
        for (const ZQKField<M>& field : fields) {
            std::visit(
                [&](auto member) {
                    if constexpr (std::is_same_v<decltype(member), ZQKUnused>) {
                        zqkfield::Skip(reader, member);
                    } else {
                        reader.Read(message.*member);
                    }
                },
                field.member);
        }
    }

    static void Print(const M& message, Fields fields, ctl::String& text) {
        for (const ZQKField<M>& field : fields) {
            std::visit(
                [&](auto member) {
                    if constexpr (!std::is_same_v<decltype(member), ZQKUnused>) {
                        zqkfield::Print(text, field.format, message.*member);
                    }
                },
                field.member);
        }
    }

    static bool Equal(const M& a, const M& b, Fields fields) {
        for (const ZQKField<M>& field : fields) {
            bool same = true;
            std::visit(
                [&](auto member) {
                    if constexpr (!std::is_same_v<decltype(member), ZQKUnused>) {
                        same = zqkfield::Equal(a.*member, b.*member);
                    }
                },
                field.member);
            if (!same) {
                return false;
            }
        }
        return true;
    }
};

// The base of every message class whose frame is the header followed by the
// fields of its table. `M` supplies `Id`, `Name` and, unless it is a bare
// header, `static std::span<const ZQKField<M>> Fields()`.
template <class M>
class ZQKLayoutMessage : public ZQKMessage {
public:
    std::uint16_t GetType() const override { return M::Id; }

    std::uint32_t GetSize() const override { return HeaderSize + ZQKLayout<M>::Size(Self(), FieldsOf()); }

    // Writes the whole frame, with one allocation of its exact length.
    void Encode() override {
        Clear();
        totalLength = GetSize();
        Reserve(totalLength);
        zqkfield::WriteHeader(*this, totalLength, M::Id);
        ZQKLayout<M>::Write(Self(), FieldsOf(), *this);
    }

    void Decode() override {
        ZQKMessage::Decode();
        ZQKFieldReader reader(data, size, HeaderSize);
        DecodeFields(reader);
    }

    void Dump(ctl::String& text) const override {
        text = M::Name;
        text += "\r\n";
        DumpFields(text);
    }

    // Two messages are equal when every field of the table is.
    friend bool operator==(const M& a, const M& b) { return ZQKLayout<M>::Equal(a, b, FieldsOf()); }

protected:
    void EncodeFields(ctl::MemoryBuffer& out) const { ZQKLayout<M>::Write(Self(), FieldsOf(), out); }
    void DecodeFields(ZQKFieldReader& reader) { ZQKLayout<M>::Read(static_cast<M&>(*this), FieldsOf(), reader); }
    void DumpFields(ctl::String& text) const { ZQKLayout<M>::Print(Self(), FieldsOf(), text); }

private:
    const M& Self() const { return static_cast<const M&>(*this); }

    static std::span<const ZQKField<M>> FieldsOf() {
        if constexpr (requires { M::Fields(); }) {
            return M::Fields();
        } else {
            return {};
        }
    }
};

}  // namespace qsp
