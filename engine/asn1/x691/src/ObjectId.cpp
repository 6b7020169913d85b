/*
 * Holds an object identifier as a list of numeric arcs and converts it between dotted text and
 * packed subidentifiers of seven value bits an octet. SetValue parses text, while DecodeArcs and
 * EncodeArcs handle the octets; Decode and Encode pass the object to the stream. The first two
 * arcs share one subidentifier, so both directions must keep to the same 40 * first + second rule.
 */
#include "x691/ObjectId.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Subidentifiers.h"
#include "x691/Stream.h"

namespace x691 {

namespace {

// A part of the dotted text as a C decimal conversion reads it.
unsigned int ArcFromText(const ctl::String& text)
{
    return static_cast<unsigned int>(std::strtoll(text.c_str(), nullptr, 10));
}

void AppendSubidentifier(ctl::MemoryBuffer& buffer, std::uint64_t value)
{
    std::uint8_t octets[kMaxSubidentifierOctets];
    buffer.Append(octets, PutSubidentifier(octets, value));
}

}  // namespace

ObjectId::ObjectId(const char* text) : ASNType(6, Universal, false)
{
    if (text)
        SetValue(text);
}

void ObjectId::SetValue(const char* text)
{
    if (!text) {
        arcs_.RemoveAll();
        return;
    }
    SetValue(ctl::String(text));
}

void ObjectId::SetValue(const ctl::String& text)
{
    arcs_.RemoveAll();
    ctl::String number;
    for (const char c : text) {
        if (c == '.') {
            // An empty part converts to 0, so "1..2" gives the arcs 1, 0, 2.
            arcs_.Add(ArcFromText(number));
            number.clear();
        } else {
            number += c;
        }
    }
    // The last part has no dot behind it and is added here; after a trailing dot there is nothing
    // left to add.
    if (!number.empty())
        arcs_.Add(ArcFromText(number));
}

void ObjectId::EncodeArcs(ctl::MemoryBuffer& buffer) const
{
    // The first subidentifier needs two arcs. With fewer, the buffer is left empty, whatever it
    // held before.
    if (arcs_.Size() < 2) {
        buffer.size = 0;
        return;
    }
    // At most five octets an arc (six for the first two).
    buffer.Reserve(buffer.size + static_cast<std::uint32_t>(5 * arcs_.Size() + 1));
    // 2.100 gives 180, written as 81 34. The 64-bit factor keeps the sum from wrapping when the
    // second arc is near the 32-bit limit.
    AppendSubidentifier(buffer, 40ull * arcs_[0] + arcs_[1]);
    for (std::size_t i = 2; i < arcs_.Size(); ++i)
        AppendSubidentifier(buffer, arcs_[i]);
}

bool ObjectId::DecodeArcs(Stream& stream, std::uint32_t n)
{
    ctl::MemoryBuffer octets;
    // A short read returns before arcs_ is touched, so the old arcs stay, unlike after malformed
    // octets.
    if (n > 0 && stream.ReadOctets(octets, n) != n)
        return false;
    return DecodeArcs(octets.data, n);
}

bool ObjectId::DecodeArcs(const std::uint8_t* octets, std::uint32_t n)
{
    // Each subidentifier ends on an octet without bit 8: the arcs are counted
    // first and take their room at once.
    std::uint32_t ends = 0;
    for (std::uint32_t i = 0; i < n; ++i)
        ends += (octets[i] & 0x80) == 0 ? 1 : 0;
    const auto fail = [this] {
        // A failed decoding leaves the single arc 0, as an empty one does.
        arcs_.RemoveAll();
        arcs_.Add(0);
        return false;
    };
    // Arcs are gathered apart from arcs_ and moved in on success. Slot 0 is held for the first
    // arc, hence one more arc than subidentifiers.
    ReservedVector<unsigned int> arcs;
    arcs.Reserve(ends + 1);
    arcs.Add(0);
    std::uint64_t value = 0;
    bool open = false;
    bool firstDone = false;
    for (std::uint32_t i = 0; i < n; ++i) {
        value = (value << 7) | (octets[i] & 0x7F);
        open = (octets[i] & 0x80) != 0;
        // The first subidentifier carries two arcs; no other may pass 32 bits.
        const std::uint64_t limit = firstDone ? 0xFFFFFFFFull : 0xFFFFFFFFull + 80;
        // Testing after each octet keeps value near 32 bits before the next shift by 7, so a long
        // run of continuation octets cannot overflow it.
        if (value > limit)
            return fail();
        if (open)
            continue;
        if (firstDone) {
            arcs.Add(static_cast<unsigned int>(value));
        } else {
            // Undoes the sum in EncodeArcs: 43 becomes 1.3 and 180 becomes 2.100. From 80 up the
            // first arc is 2, so the second may exceed 39.
            const unsigned first = value < 40 ? 0 : (value < 80 ? 1 : 2);
            arcs[0] = first;
            arcs.Add(static_cast<unsigned int>(value - 40ull * first));
            firstDone = true;
        }
        value = 0;
    }
    // The last octet still had bit 8 set, so its subidentifier is unfinished, as in 2A 86.
    if (open)
        return fail();
    arcs_ = std::move(arcs);
    return true;
}

ctl::String ObjectId::GetTypeName() const
{
    return "Object ID";
}

void ObjectId::Print(ctl::String& output) const
{
    for (std::size_t i = 0; i < arcs_.Size(); ++i) {
        output += std::to_string(arcs_[i]);
        if (i + 1 < arcs_.Size())
            output += '.';
    }
}

std::uint32_t ObjectId::GetDataLength() const
{
    ctl::MemoryBuffer octets;
    EncodeArcs(octets);
    return octets.size;
}

ASNType* ObjectId::Clone() const
{
    return new ObjectId(*this);
}

int ObjectId::Compare(const ASNType& other) const
{
    const auto* that = dynamic_cast<const ObjectId*>(&other);
    if (!that)
        return CompareKinds(other);
    const std::size_t common = std::min(arcs_.Size(), that->arcs_.Size());
    for (std::size_t i = 0; i < common; ++i)
        if (arcs_[i] != that->arcs_[i])
            return arcs_[i] < that->arcs_[i] ? -1 : 1;
    // All shared arcs match, so the shorter identifier sorts first: 1.3 comes before 1.3.6.
    if (arcs_.Size() == that->arcs_.Size())
        return 0;
    return arcs_.Size() < that->arcs_.Size() ? -1 : 1;
}

bool ObjectId::Decode(Stream& stream)
{
    return stream.DecodeObjectId(*this);
}

void ObjectId::Encode(Stream& stream)
{
    stream.EncodeObjectId(*this);
}

}  // namespace x691
