#pragma once

// Aligned-PER octets of a value, and a value from octets, for the tests of the
// generated message types.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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

// A value as a test builds it and the octets it must encode to.
struct EncodingCase {
    const char* name;
    std::function<std::unique_ptr<x691::ASNType>()> build;
    Bytes octets;
};

template <typename T>
std::unique_ptr<x691::ASNType> Fresh()
{
    return std::make_unique<T>();
}

// The value encodes to its octets, and a copy decoded from them compares
// equal and encodes to them again.
inline void ExpectEncoding(const EncodingCase& c)
{
    auto value = c.build();
    EXPECT_EQ(Encode(*value), c.octets);
    std::unique_ptr<x691::ASNType> decoded(value->Clone());
    ASSERT_TRUE(Decode(*decoded, c.octets));
    EXPECT_EQ(decoded->Compare(*value), 0);
    EXPECT_EQ(Encode(*decoded), c.octets);
}

inline std::string CaseName(const ::testing::TestParamInfo<EncodingCase>& info)
{
    return info.param.name;
}

}  // namespace asn1gen::testing
