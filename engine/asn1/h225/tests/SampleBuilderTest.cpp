// The generated sample builder: what the round-trip test and the tshark
// harness rely on when they build samples.
#include <gtest/gtest.h>

#include <set>

#include "asn1gen/Samples.h"
#include "h225/AdmissionRejectReason.h"
#include "h225/Samples.h"
#include "h225/Setup_UUIE.h"
#include "h225/TunnelledProtocol.h"

namespace asn1gen {
namespace {

const SampleType& TypeNamed(const char* name)
{
    SampleRegistry::Instance().Add(samples::h225_module());
    const SampleType* type = SampleRegistry::Instance().Find(name);
    EXPECT_NE(type, nullptr) << name;
    return *type;
}

TEST(SampleBuilder, ChoiceVariantsSelectEveryAlternative)
{
    const SampleType& type = TypeNamed("h225::AdmissionRejectReason");
    std::set<unsigned> selected;
    for (unsigned variant = 0; variant < type.variants; ++variant) {
        auto sample = MakeSample(type, variant);
        selected.insert(static_cast<h225::AdmissionRejectReason&>(*sample).GetIndex());
    }
    EXPECT_EQ(selected.size(), 18u);
}

TEST(SampleBuilder, StubbedComponentsAreLeftOut)
{
    // Every OPTIONAL component is wanted in variant 0, but the security tokens
    // (11, 12) and the capacity (25) are not transcribed yet.
    auto sample = MakeSample(TypeNamed("h225::Setup_UUIE"), 0);
    const auto& setup = static_cast<h225::Setup_UUIE&>(*sample);
    EXPECT_TRUE(setup.HasOptionalField(13));
    for (unsigned n : {10u, 11u, 12u, 23u, 25u, 26u, 27u})
        EXPECT_FALSE(setup.HasOptionalField(n)) << n;
}

TEST(SampleBuilder, SteeredSampleHoldsTheTargetVariant)
{
    const SampleType& type = TypeNamed("h225::TunnelledProtocol");
    EXPECT_TRUE(SampleRegistry::Instance().Reaches("h225::TunnelledProtocol",
                                                   "h225::TunnelledProtocolAlternateIdentifier"));
    for (unsigned variant : {0u, 1u}) {
        auto sample = MakeSample(type, 1, 0, "h225::TunnelledProtocol_id", variant);
        const auto& protocol = static_cast<h225::TunnelledProtocol&>(*sample);
        EXPECT_EQ(protocol.id.GetIndex(), variant);
        EXPECT_NE(protocol.id.GetObject(), nullptr);
    }
}

}  // namespace
}  // namespace asn1gen
