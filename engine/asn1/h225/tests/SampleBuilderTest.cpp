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

TEST(SampleBuilder, DeparturesAreLeftOutUnlessTheyLeadToTheTarget)
{
    // Every OPTIONAL component is wanted in variant 0, the security tokens
    // (10 to 12), service control (23), capacity (25), circuits (26) and
    // protocols (27) among them; the circuit identifiers are left out.
    Departures departures{{"h225::CircuitIdentifier"}};
    auto sample = MakeSample(TypeNamed("h225::Setup_UUIE"), 0, 4, nullptr, 0, &departures);
    const auto& setup = static_cast<h225::Setup_UUIE&>(*sample);
    for (unsigned n : {10u, 11u, 12u, 13u, 23u, 25u, 26u, 27u})
        EXPECT_TRUE(setup.HasOptionalField(n)) << n;
    EXPECT_FALSE(setup.circuitInfo.HasOptionalField(0));
    EXPECT_FALSE(setup.circuitInfo.HasOptionalField(1));
    EXPECT_FALSE(departures.held);

    Departures steered{{"h225::CircuitIdentifier"}};
    auto toGroup = MakeSample(TypeNamed("h225::Setup_UUIE"), 0, 4, "h225::GroupID", 0, &steered);
    EXPECT_TRUE(steered.held);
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
