#pragma once

// Aligned-PER octets of a value, and a value from octets, for the tests of the
// generated message types.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "x691/ASNType.h"
#include "x691/PERStream.h"

namespace asn1gen::testing {

using Bytes = std::vector<std::uint8_t>;

// The octets; a value that the encoder refuses fails the test.
inline Bytes Encode(x691::ASNType& value)
{
    x691::PERStream stream;
    value.Encode(stream);
    stream.CompleteEncoding();
    EXPECT_FALSE(stream.Failed());
    return Bytes(stream.data, stream.data + stream.size);
}

// Whether the encoder refuses the value.
inline bool Refused(x691::ASNType& value)
{
    x691::PERStream stream;
    value.Encode(stream);
    stream.CompleteEncoding();
    return stream.Failed();
}

inline bool Decode(x691::ASNType& value, const Bytes& octets)
{
    x691::PERStream stream(octets.data(), static_cast<std::uint32_t>(octets.size()));
    return value.Decode(stream);
}

}  // namespace asn1gen::testing
