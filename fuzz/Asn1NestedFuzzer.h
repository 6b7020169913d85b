// The body of the nested-type fuzzers: decodes nested constructed types in PER
// (aligned or not) or, where the including source defines ASN1_NESTED_BER to 1,
// in BER. The first octet picks the type and the variant; the rest is the
// encoding. A value that decodes must encode without refusal, decode again to an
// equal value, and encode again to the same octets.
// A REAL that is not a number (which BER can carry) is equal by its text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "x691/testing/NestedTypes.h"
#include "x691/BERStream.h"
#include "x691/PERStream.h"
#include "x691/Set.h"

namespace {

using namespace x691::testing;

std::unique_ptr<x691::ASNType> Make(unsigned kind)
{
    switch (kind % 11) {
    case 0:
        return std::make_unique<Record>();
    case 1:
        return std::make_unique<RecordV2>();
    case 2:
        return std::make_unique<Shape>();
    case 3:
        return std::make_unique<ShapeV1>();
    case 4:
        return std::make_unique<RecordList>();
    case 5:
        return std::make_unique<ShapeList>();
    case 6:
        return std::make_unique<Grid>();
    case 7:
        return std::make_unique<Node>();
    case 8:
        return std::make_unique<Bag>();
    case 9:
        return std::make_unique<Pdu>();
    default:
        return std::make_unique<x691::Set>();
    }
}

#if ASN1_NESTED_BER
using Rules = x691::BERStream;
std::unique_ptr<Rules> Reader(const std::uint8_t* data, std::size_t size, bool)
{
    return std::make_unique<Rules>(data, static_cast<std::uint32_t>(size));
}
std::unique_ptr<Rules> Writer(bool)
{
    return std::make_unique<Rules>();
}
#else
using Rules = x691::PERStream;
std::unique_ptr<Rules> Reader(const std::uint8_t* data, std::size_t size, bool aligned)
{
    return std::make_unique<Rules>(data, static_cast<std::uint32_t>(size), aligned);
}
std::unique_ptr<Rules> Writer(bool aligned)
{
    return std::make_unique<Rules>(aligned);
}
#endif

void Encode(x691::ASNType& value, bool aligned, ctl::MemoryBuffer& octets)
{
    auto out = Writer(aligned);
    value.Encode(*out);
    out->CompleteEncoding();
    if (out->Failed())
        __builtin_trap();
    octets = *out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const unsigned kind = data[0] & 0x7F;
    const bool aligned = (data[0] & 0x80) == 0;

    auto value = Make(kind);
    auto in = Reader(data + 1, size - 1, aligned);
    if (!value->Decode(*in))
        return 0;
    ctl::String text;
    value->Print(text);

    ctl::MemoryBuffer first;
    Encode(*value, aligned, first);
    auto again = Make(kind);
    auto back = Reader(first.data, first.size, aligned);
    if (!again->Decode(*back))
        __builtin_trap();
    // A REAL that is not a number never compares equal; its text does.
    if (again->Compare(*value) != 0) {
        ctl::String againText;
        again->Print(againText);
        if (againText != text)
            __builtin_trap();
    }
    ctl::MemoryBuffer second;
    Encode(*again, aligned, second);
    if (second.size != first.size || (first.size > 0 && std::memcmp(first.data, second.data, first.size) != 0))
        __builtin_trap();
    return 0;
}
