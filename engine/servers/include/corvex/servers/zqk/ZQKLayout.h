#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <type_traits>
#include <variant>

#include "ctl/GlobalUniqueId.h"
#include "ctl/List.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "corvex/servers/zqk/ZQKFieldReader.h"
#include "corvex/servers/zqk/ZQKMessage.h"

namespace qsp {

// A message class describes its fields once, as a table of `ZQKField` rows in
// wire order; one walker encodes, decodes, sizes, compares and prints every
// message from that table. A class whose frame or text departs from the common
// shape overrides the operation concerned and can still use the walker for the
// rest (the protected `...Fields` helpers of `ZQKLayoutMessage`).
//
// The same tables describe the records that travel inside messages (roster
// entries, wrap-up statuses, media records): a field may be a compound value,
// a list with its count in front or a record with its kind in front, whose
// operations come from `ZQKCompound<T>` for the member's type.

// One named value of an enumeration field.
struct ZQKValueName {
    std::uint32_t value;
    const char* name;
};

// How an enumeration prints: a known value as its name and CR LF, any other
// value as `unknown`, verbatim (with or without a line end of its own). An
// inline field prints the name or `unknown` between its label and `after`.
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
    Inline,    // label, value and `after` run together: the pieces of one line of a list
    Date,      // an OLE date as "month/day/year hour/minute/second"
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
    // Inline fields: the text behind the value. Lists: a line printed behind
    // the count line, before the entries.
    const char* after = nullptr;
    // Lists of plain values (texts): how each entry prints.
    const ZQKFieldFormat* element = nullptr;
};

// The operations on a compound field of a message M, bound to its member.
template <class M>
struct ZQKCompoundField {
    std::uint32_t (*width)(const M& message);
    void (*write)(const M& message, ctl::MemoryBuffer& out);
    bool (*read)(M& message, ZQKFieldReader& reader);
    void (*print)(const M& message, const ZQKFieldFormat& format, ctl::String& text);
    bool (*equal)(const M& a, const M& b);
};

// The operations of a compound value type T: static Width, Write, Read (true
// when the value was taken whole), Print and Equal. Specialised below for
// lists and elsewhere for the media records.
template <class T>
struct ZQKCompound;

template <class M>
struct ZQKField {
    using Member = std::variant<bool M::*, std::uint8_t M::*, std::uint16_t M::*, std::uint32_t M::*,
                                std::int32_t M::*, double M::*, ctl::GlobalUniqueId M::*, ctl::String M::*,
                                ctl::MemoryBuffer M::*, ZQKUnused, const ZQKCompoundField<M>*>;
    Member member;
    ZQKFieldFormat format;
};

template <class T>
struct ZQKMemberType;
template <class C, class T>
struct ZQKMemberType<T C::*> {
    using Type = T;
};

// The compound field of `Member` of M, with the operations of `Ops`.
template <class M, auto Member, class Ops>
inline constexpr ZQKCompoundField<M> kZQKCompoundField = {
    [](const M& message) -> std::uint32_t { return Ops::Width(message.*Member); },
    [](const M& message, ctl::MemoryBuffer& out) { Ops::Write(out, message.*Member); },
    [](M& message, ZQKFieldReader& reader) -> bool { return Ops::Read(reader, message.*Member); },
    [](const M& message, const ZQKFieldFormat& format, ctl::String& text) {
        Ops::Print(text, format, message.*Member);
    },
    [](const M& a, const M& b) -> bool { return Ops::Equal(a.*Member, b.*Member); },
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
    // A piece of one line: `before`, the value, `after`.
    template <class T>
    static constexpr ZQKField<M> Inline(const char* before, T M::*member, const char* after) {
        return {member, {before, ZQKPrint::Inline, nullptr, nullptr, after}};
    }
    static constexpr ZQKField<M> Inline(const char* before, std::uint16_t M::*member, const ZQKValueNames& names,
                                        const char* after) {
        return {member, {before, ZQKPrint::Inline, &names, nullptr, after}};
    }
    static constexpr ZQKField<M> Date(const char* label, double M::*member) {
        return {member, {label, ZQKPrint::Date}};
    }
    // A list, a record or another value of more than one wire field, whose
    // operations `Ops` supplies (those of `ZQKCompound` for the member's type
    // unless given).
    template <auto Member, class Ops = ZQKCompound<typename ZQKMemberType<decltype(Member)>::Type>>
    static constexpr ZQKField<M> Compound(ZQKFieldFormat format = {}) {
        return {&kZQKCompoundField<M, Member, Ops>, format};
    }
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

// Moves past an unused field; true when the frame covers it.
bool Skip(ZQKFieldReader& reader, ZQKUnused unused);

void Print(ctl::String& text, const ZQKFieldFormat& format, bool value);
void Print(ctl::String& text, const ZQKFieldFormat& format, std::uint8_t value);
void Print(ctl::String& text, const ZQKFieldFormat& format, std::uint16_t value);
void Print(ctl::String& text, const ZQKFieldFormat& format, std::uint32_t value);
void Print(ctl::String& text, const ZQKFieldFormat& format, std::int32_t value);
void Print(ctl::String& text, const ZQKFieldFormat& format, double value);
void Print(ctl::String& text, const ZQKFieldFormat& format, const ctl::GlobalUniqueId& value);
void Print(ctl::String& text, const ZQKFieldFormat& format, const ctl::String& value);
void Print(ctl::String& text, const ZQKFieldFormat& format, const ctl::MemoryBuffer& value);
// The count line of a list ("  label = count") when the format has a label,
// then its `after` line.
void PrintListHead(ctl::String& text, const ZQKFieldFormat& format, std::uint32_t count);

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

// Of the alternatives of a field's member, only the compound field is a plain
// pointer; the others are pointers to members or `ZQKUnused`.
template <class T>
inline constexpr bool kZQKIsCompound = std::is_pointer_v<T>;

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
                    } else if constexpr (kZQKIsCompound<decltype(member)>) {
                        total += member->width(message);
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
                    } else if constexpr (kZQKIsCompound<decltype(member)>) {
                        member->write(message, out);
                    } else {
                        zqkfield::Write(out, message.*member);
                    }
                },
                field.member);
        }
    }

    // Reads every field in order; true when the frame held all of them.
    static bool Read(M& message, Fields fields, ZQKFieldReader& reader) {
        bool whole = true;
        for (const ZQKField<M>& field : fields) {
            std::visit(
                [&](auto member) {
                    if constexpr (std::is_same_v<decltype(member), ZQKUnused>) {
                        whole = zqkfield::Skip(reader, member) && whole;
                    } else if constexpr (kZQKIsCompound<decltype(member)>) {
                        whole = member->read(message, reader) && whole;
                    } else {
                        whole = reader.Read(message.*member) && whole;
                    }
                },
                field.member);
        }
        return whole;
    }

    static void Print(const M& message, Fields fields, ctl::String& text) {
        for (const ZQKField<M>& field : fields) {
            std::visit(
                [&](auto member) {
                    if constexpr (std::is_same_v<decltype(member), ZQKUnused>) {
                    } else if constexpr (kZQKIsCompound<decltype(member)>) {
                        member->print(message, field.format, text);
                    } else {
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
                    if constexpr (std::is_same_v<decltype(member), ZQKUnused>) {
                    } else if constexpr (kZQKIsCompound<decltype(member)>) {
                        same = member->equal(a, b);
                    } else {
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

// The table of a message or record class: its `Fields()`, or none.
template <class M>
std::span<const ZQKField<M>> ZQKFieldsOf() {
    if constexpr (requires { M::Fields(); }) {
        return M::Fields();
    } else {
        return {};
    }
}

// One entry of a list: a record with a table of its own ...
template <class E>
struct ZQKElement {
    static std::uint32_t Width(const E& entry) { return ZQKLayout<E>::Size(entry, ZQKFieldsOf<E>()); }
    static void Write(ctl::MemoryBuffer& out, const E& entry) { ZQKLayout<E>::Write(entry, ZQKFieldsOf<E>(), out); }
    static bool Read(ZQKFieldReader& reader, E& entry) { return ZQKLayout<E>::Read(entry, ZQKFieldsOf<E>(), reader); }
    static void Print(ctl::String& text, const ZQKFieldFormat*, const E& entry) {
        ZQKLayout<E>::Print(entry, ZQKFieldsOf<E>(), text);
    }
    static bool Equal(const E& a, const E& b) { return ZQKLayout<E>::Equal(a, b, ZQKFieldsOf<E>()); }
};

// ... or a text, printed in the list's element format.
template <>
struct ZQKElement<ctl::String> {
    static std::uint32_t Width(const ctl::String& entry) { return zqkfield::Width(entry); }
    static void Write(ctl::MemoryBuffer& out, const ctl::String& entry) { zqkfield::Write(out, entry); }
    static bool Read(ZQKFieldReader& reader, ctl::String& entry) { return reader.Read(entry); }
    static void Print(ctl::String& text, const ZQKFieldFormat* format, const ctl::String& entry) {
        if (format != nullptr) {
            zqkfield::Print(text, *format, entry);
        }
    }
    static bool Equal(const ctl::String& a, const ctl::String& b) { return a == b; }
};

// A list on the wire: a u32 count, then the entries back to back.
//
// The count comes from the peer, so nothing is allocated from it: entries are
// read one by one from the bytes present, and each whole entry takes at least
// one byte, so a frame can never yield more entries than it has bytes. A list
// whose count claims more entries than the frame holds whole is refused: it is
// left empty and the reader moves to the end of the frame, as for a blob whose
// count runs past the end.
template <class E>
struct ZQKCompound<ctl::List<E>> {
    static std::uint32_t Width(const ctl::List<E>& list) {
        std::uint32_t total = zqkfield::Width(std::uint32_t{});
        for (const E& entry : list) {
            total += ZQKElement<E>::Width(entry);
        }
        return total;
    }

    static void Write(ctl::MemoryBuffer& out, const ctl::List<E>& list) {
        zqkfield::Write(out, static_cast<std::uint32_t>(list.Count()));
        for (const E& entry : list) {
            ZQKElement<E>::Write(out, entry);
        }
    }

    static bool Read(ZQKFieldReader& reader, ctl::List<E>& list) {
        std::uint32_t count = 0;
        if (!reader.Read(count)) {
            return false;
        }
        list.RemoveAll();
        for (std::uint32_t i = 0; i < count; ++i) {
            E entry{};
            if (!reader.Covers(1) || !ZQKElement<E>::Read(reader, entry)) {
                list.RemoveAll();
                reader.SkipToEnd();
                return false;
            }
            list.Add(std::move(entry));
        }
        return true;
    }

    static void Print(ctl::String& text, const ZQKFieldFormat& format, const ctl::List<E>& list) {
        if (format.print == ZQKPrint::Hidden) {
            return;
        }
        zqkfield::PrintListHead(text, format, static_cast<std::uint32_t>(list.Count()));
        for (const E& entry : list) {
            ZQKElement<E>::Print(text, format.element, entry);
        }
    }

    static bool Equal(const ctl::List<E>& a, const ctl::List<E>& b) {
        return a.Count() == b.Count() && std::equal(a.begin(), a.end(), b.begin(), &ZQKElement<E>::Equal);
    }
};

// The base of every message class whose frame is the header followed by the
// fields of its table. `M` supplies `Id`, `Name` and, unless it is a bare
// header, `static std::span<const ZQKField<M>> Fields()`.
//
// The members that walk the table are defined out of the class and each
// message header declares its instantiation extern (ZQK_EXTERN_MESSAGE): the
// walker of a message is then compiled once, in the source file of its table
// (ZQK_INSTANTIATE_MESSAGE), rather than in every file that creates, sends or
// compares one.
template <class M>
class ZQKLayoutMessage : public ZQKMessage {
public:
    std::uint16_t GetType() const override { return M::Id; }

    std::uint32_t GetSize() const override;

    // Writes the whole frame, with one allocation of its exact length.
    void Encode() override;

    void Decode() override;

    void Dump(ctl::String& text) const override;

    // Two messages are equal when every field of the table is.
    friend bool operator==(const M& a, const M& b) { return a.SameFields(b); }

protected:
    void EncodeFields(ctl::MemoryBuffer& out) const;
    void DecodeFields(ZQKFieldReader& reader);
    // Prints the fields in the order of `M::TextFields()` when the text form
    // lists them in another order than the wire, else in wire order.
    void DumpFields(ctl::String& text) const;

private:
    bool SameFields(const M& other) const;
    const M& Self() const { return static_cast<const M&>(*this); }
    static std::span<const ZQKField<M>> FieldsOf() { return ZQKFieldsOf<M>(); }
};

template <class M>
std::uint32_t ZQKLayoutMessage<M>::GetSize() const {
    return HeaderSize + ZQKLayout<M>::Size(Self(), FieldsOf());
}

template <class M>
void ZQKLayoutMessage<M>::Encode() {
    Clear();
    totalLength = GetSize();
    Reserve(totalLength);
    zqkfield::WriteHeader(*this, totalLength, M::Id);
    ZQKLayout<M>::Write(Self(), FieldsOf(), *this);
}

template <class M>
void ZQKLayoutMessage<M>::Decode() {
    ZQKMessage::Decode();
    ZQKFieldReader reader(data, size, HeaderSize);
    DecodeFields(reader);
}

template <class M>
void ZQKLayoutMessage<M>::Dump(ctl::String& text) const {
    text = M::Name;
    text += "\r\n";
    DumpFields(text);
}

template <class M>
void ZQKLayoutMessage<M>::EncodeFields(ctl::MemoryBuffer& out) const {
    ZQKLayout<M>::Write(Self(), FieldsOf(), out);
}

template <class M>
void ZQKLayoutMessage<M>::DecodeFields(ZQKFieldReader& reader) {
    ZQKLayout<M>::Read(static_cast<M&>(*this), FieldsOf(), reader);
}

template <class M>
void ZQKLayoutMessage<M>::DumpFields(ctl::String& text) const {
    if constexpr (requires { M::TextFields(); }) {
        ZQKLayout<M>::Print(Self(), M::TextFields(), text);
    } else {
        ZQKLayout<M>::Print(Self(), FieldsOf(), text);
    }
}

template <class M>
bool ZQKLayoutMessage<M>::SameFields(const M& other) const {
    return ZQKLayout<M>::Equal(Self(), other, FieldsOf());
}

// For the list of message classes of one header, `LIST(ZQK_EXTERN_MESSAGE)` in
// the header and `LIST(ZQK_INSTANTIATE_MESSAGE)` in the source file of their
// tables.
#define ZQK_EXTERN_MESSAGE(Class) extern template class ZQKLayoutMessage<Class>;
#define ZQK_INSTANTIATE_MESSAGE(Class) template class ZQKLayoutMessage<Class>;

}  // namespace qsp
