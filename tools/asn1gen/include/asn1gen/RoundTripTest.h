#pragma once

// The one test over every generated type of a namespace: each sample encodes,
// decodes into a fresh value and encodes to the same octets, in aligned and
// unaligned PER; a clone compares equal and encodes alike; print runs. A stub
// refuses to decode and to encode.
//
// A namespace's test program instantiates it:
//   INSTANTIATE_TEST_SUITE_P(H225, GeneratedType, ::testing::ValuesIn(Types(h225_module())), TypeName);

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1gen/Samples.h"

namespace asn1gen {

inline std::vector<const SampleType*> Types(const SampleModule& module)
{
    SampleRegistry::Instance().Add(module);
    std::vector<const SampleType*> types;
    for (const auto& type : module.types)
        types.push_back(&type);
    return types;
}

inline std::string TypeName(const ::testing::TestParamInfo<const SampleType*>& info)
{
    std::string name = info.param->name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class GeneratedType : public ::testing::TestWithParam<const SampleType*> {};

TEST_P(GeneratedType, EncodeDecodeEncodeGivesTheSameOctets)
{
    const SampleType& type = *GetParam();
    if (type.stub) {
        auto value = type.make();
        bool failed = false;
        EncodePER(*value, true, &failed);
        EXPECT_TRUE(failed) << type.name << " is a stub and must refuse to encode";
        const std::uint8_t octets[] = {0, 0, 0, 0};
        x691::PERStream stream(octets, sizeof octets);
        EXPECT_FALSE(value->Decode(stream)) << type.name << " is a stub and must refuse to decode";
        return;
    }
    for (unsigned variant = 0; variant < type.variants; ++variant) {
        SCOPED_TRACE(std::string(type.name) + " variant " + std::to_string(variant));
        auto sample = MakeSample(type, variant);
        ASSERT_NE(sample, nullptr);
        for (const bool aligned : {true, false}) {
            SCOPED_TRACE(aligned ? "aligned" : "unaligned");
            bool failed = false;
            const auto first = EncodePER(*sample, aligned, &failed);
            ASSERT_FALSE(failed) << "the encoder refused the sample";
            auto decoded = type.make();
            x691::PERStream in(first.data(), static_cast<std::uint32_t>(first.size()), aligned);
            ASSERT_TRUE(decoded->Decode(in));
            EXPECT_EQ(EncodePER(*decoded, aligned, &failed), first);
            EXPECT_FALSE(failed);
        }
        std::unique_ptr<x691::ASNType> clone(sample->Clone());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(typeid(*clone), typeid(*sample));
        EXPECT_EQ(clone->Compare(*sample), 0);
        EXPECT_EQ(sample->Compare(*clone), 0);
        bool failed = false;
        EXPECT_EQ(EncodePER(*clone, true, &failed), EncodePER(*sample, true, &failed));
        ctl::String text;
        sample->Print(text);
        EXPECT_FALSE(text.empty());
    }
}

}  // namespace asn1gen
