// The generated sample builder: what the round-trip test and the tshark
// harness rely on when they build samples.
#include <gtest/gtest.h>

#include <set>

#include "asn1gen/Samples.h"
#include "h225/AdmissionRejectReason.h"
#include "h225/Samples.h"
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

TEST(SampleBuilder, ChoiceVariantsSelectEveryAlternativeButStubs)
{
    const SampleType& type = TypeNamed("h225::AdmissionRejectReason");
    std::set<unsigned> selected;
    for (unsigned variant = 0; variant < type.variants; ++variant) {
        auto sample = MakeSample(type, variant);
        selected.insert(static_cast<h225::AdmissionRejectReason&>(*sample).GetIndex());
    }
    EXPECT_EQ(selected.size(), 17u);
    EXPECT_EQ(selected.count(12), 0u) << "routeCallToSCN is still a stub";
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
