#pragma once

#include <cstdint>
#include <memory>

#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "corvex/servers/zqk/ZQKFieldReader.h"
#include "corvex/servers/zqk/ZQKLayout.h"

namespace qsp {

// The record that an offered call carries behind its fixed fields and that
// says what kind of contact it is: a voice-over-IP call, a phone call, an
// e-mail, a fax, a callback request, a caller's details or a meeting.
class MediaData {
public:
    virtual ~MediaData() = default;

    // Appends the record's fields to `out`.
    virtual void Encode(ctl::MemoryBuffer& out) const = 0;
    // Reads the record's fields from the reader's position in a received
    // frame, each only when the frame covers it.
    virtual void Decode(ZQKFieldReader& reader) = 0;
    // The record's kind, 1 to 9.
    virtual std::uint16_t GetType() const = 0;
    // The number of bytes that `Encode` appends.
    virtual std::uint32_t GetSize() const = 0;
    // Appends the record's text form; the base appends nothing.
    virtual void Dump(ctl::String& text) const { (void)text; }
    // Whether `other` is a record of the same kind with the same fields.
    virtual bool Equals(const MediaData& other) const = 0;

    // A new record of a kind, or nullptr for a value that names no kind.
    static std::unique_ptr<MediaData> Create(std::uint16_t kind);
};

// The base of every record kind, on the field table of `R` like the messages.
// `R` supplies `Kind` and, unless it carries nothing, `Fields()` and the
// `Title` line its text form starts with. Compiled once per record, in the
// source file of the tables, as the messages are.
template <class R>
class ZQKLayoutRecord : public MediaData {
public:
    void Encode(ctl::MemoryBuffer& out) const override;
    void Decode(ZQKFieldReader& reader) override;
    std::uint16_t GetType() const override { return R::Kind; }
    std::uint32_t GetSize() const override;
    void Dump(ctl::String& text) const override;
    bool Equals(const MediaData& other) const override;

private:
    const R& Self() const { return static_cast<const R&>(*this); }
};

template <class R>
void ZQKLayoutRecord<R>::Encode(ctl::MemoryBuffer& out) const {
    ZQKLayout<R>::Write(Self(), ZQKFieldsOf<R>(), out);
}

template <class R>
void ZQKLayoutRecord<R>::Decode(ZQKFieldReader& reader) {
    ZQKLayout<R>::Read(static_cast<R&>(*this), ZQKFieldsOf<R>(), reader);
}

template <class R>
std::uint32_t ZQKLayoutRecord<R>::GetSize() const {
    return ZQKLayout<R>::Size(Self(), ZQKFieldsOf<R>());
}

template <class R>
void ZQKLayoutRecord<R>::Dump(ctl::String& text) const {
    if constexpr (requires { R::Title; }) {
        text += R::Title;
    }
    ZQKLayout<R>::Print(Self(), ZQKFieldsOf<R>(), text);
}

template <class R>
bool ZQKLayoutRecord<R>::Equals(const MediaData& other) const {
    return other.GetType() == R::Kind && ZQKLayout<R>::Equal(Self(), static_cast<const R&>(other), ZQKFieldsOf<R>());
}

#define ZQK_EXTERN_RECORD(Class) extern template class ZQKLayoutRecord<Class>;
#define ZQK_INSTANTIATE_RECORD(Class) template class ZQKLayoutRecord<Class>;

// A media record on the wire: its kind as a u16, then its fields. A message
// without a record writes kind 0 and nothing behind it; a received kind that
// names no record leaves the message without one.
template <>
struct ZQKCompound<std::unique_ptr<MediaData>> {
    static std::uint32_t Width(const std::unique_ptr<MediaData>& record) {
        return zqkfield::Width(std::uint16_t{}) + (record ? record->GetSize() : 0);
    }
    static void Write(ctl::MemoryBuffer& out, const std::unique_ptr<MediaData>& record) {
        zqkfield::Write(out, static_cast<std::uint16_t>(record ? record->GetType() : 0));
        if (record) {
            record->Encode(out);
        }
    }
    static bool Read(ZQKFieldReader& reader, std::unique_ptr<MediaData>& record) {
        std::uint16_t kind = 0;
        if (!reader.Read(kind)) {
            return false;
        }
        record = MediaData::Create(kind);
        if (record) {
            record->Decode(reader);
        }
        return record != nullptr;
    }
    static void Print(ctl::String& text, const ZQKFieldFormat&, const std::unique_ptr<MediaData>& record) {
        if (record) {
            record->Dump(text);
        }
    }
    static bool Equal(const std::unique_ptr<MediaData>& a, const std::unique_ptr<MediaData>& b) {
        return a && b ? a->Equals(*b) : a == b;
    }
};

}  // namespace qsp
