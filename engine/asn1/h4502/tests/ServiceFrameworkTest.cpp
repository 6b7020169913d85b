// The H.450.1 framework types: the service APDU and its list of operations,
// an extension alternative it does not know, and the alias address under the
// name AddressInformation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "x691/testing/TestBytes.h"
#include "asn1gen/AlignedPer.h"
#include "h225/AliasAddress.h"
#include "h4501/AddressInformation.h"
#include "h4501/Extension.h"
#include "h4501/ArrayOf_ROS.h"
#include "h4501/ServiceApdus.h"
#include "h4501/SupplementaryService.h"
#include "x691/IA5String.h"
#include "x880/ROS.h"

#include "h4502/testing/ApduFixtures.h"

namespace h4501 {
namespace {

using asn1gen::testing::Decode;
using asn1gen::testing::Encode;
using x691::testing::Hex;
using x691::testing::ToHex;

using h450::fixtures::kTag;
using h450::fixtures::Printed;

TEST(ServiceFramework, RosApdusHoldsOneEmptyRosOnceSelected)
{
    ServiceApdus apdus;
    EXPECT_EQ(apdus.GetArrayOf_ROS(), nullptr);
    apdus.SetTag(0, kTag);
    ArrayOf_ROS& list = *apdus.GetArrayOf_ROS();
    EXPECT_EQ(list.GetConstraintType(), x691::PartiallyConstrained);
    EXPECT_EQ(list.GetLowerBound(), 1);
    ASSERT_EQ(list.GetSize(), 1u);
    EXPECT_EQ(static_cast<x880::ROS&>(list[0]).GetObject(), nullptr);
    list.SetSize(1);
    EXPECT_EQ(list.GetSize(), 1u);
}

TEST(ServiceFramework, DecodedServicePrintsThroughTheBaseAndItsRosByName)
{
    SupplementaryService service(16, 0);
    ASSERT_TRUE(Decode(service, Hex("00 01 80 01 07 00 02 03 EC")));
    EXPECT_EQ(Printed(service), "{none}");
    const auto& ros = static_cast<x880::ROS&>((*service.serviceApdu.GetArrayOf_ROS())[0]);
    EXPECT_EQ(Printed(ros), "returnError {none}");
}

// An APDU of a later version: serviceApdu carries an extension alternative.
// It decodes, holds the octets, lists no operation and is written back as it
// came.
TEST(ServiceFramework, UnknownServiceApduIsKeptAsOctets)
{
    const auto octets = Hex("10 00 02 AB CD");
    SupplementaryService service(16, 0);
    ASSERT_TRUE(Decode(service, octets));
    EXPECT_EQ(service.serviceApdu.GetIndex(), 1u);
    EXPECT_TRUE(service.serviceApdu.IsUnknownAlternative());
    EXPECT_EQ(service.serviceApdu.GetArrayOf_ROS(), nullptr);
    EXPECT_EQ(Encode(service), octets);
}

// Inputs that a peer may send broken: each fails to decode, none crashes.
TEST(ServiceFramework, BrokenApdusFailToDecode)
{
    const struct {
        const char* name;
        const char* octets;
    } cases[] = {
        {"empty", ""},
        {"list cut after its length", "00 01"},
        {"invokeId cut", "00 01 80 01"},
        {"error code cut", "00 01 80 01 07 00 02 03"},
        {"INTEGER of five octets", "00 01 C0 01 07 40 05 01 02 03 04 05"},
        {"open type longer than the data", "10 00 05 AB CD"},
        {"empty list below SIZE (1..MAX)", "00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupplementaryService service(16, 0);
        EXPECT_FALSE(Decode(service, Hex(c.octets)));
    }
}

// A manufacturer extension starts with its identifier as a bare OBJECT
// IDENTIFIER (length and contents octets, no choice index before it), then
// the argument as counted octets; neither has an extension bit.
TEST(ServiceFramework, ExtensionIsAnObjectIdentifierAndItsArgument)
{
    const std::uint8_t argument[] = {0xAB};
    Extension extension;
    extension.extensionId.SetValue("1.2.840.113549.1");
    extension.extensionArgument.SetValue(argument, 1);
    EXPECT_EQ(ToHex(Encode(extension)), "07 2A 86 48 86 F7 0D 01 01 AB");

    Extension back;
    ASSERT_TRUE(Decode(back, Hex("07 2A 86 48 86 F7 0D 01 01 AB")));
    EXPECT_EQ(Printed(back.extensionId), "1.2.840.113549.1");
    EXPECT_EQ(back.Compare(extension), 0);

    Extension cut;
    EXPECT_FALSE(Decode(cut, Hex("07 2A 86 48")));
}

TEST(ServiceFramework, AddressInformationIsAnAliasAddressUnderItsOwnName)
{
    AddressInformation address;
    address.SetTag(0, kTag);
    static_cast<x691::IA5String&>(*address.GetObject()).SetValue("1234");
    h225::AliasAddress alias;
    alias.SetTag(0, kTag);
    static_cast<x691::IA5String&>(*alias.GetObject()).SetValue("1234");
    EXPECT_EQ(Encode(address), Encode(alias));
    EXPECT_EQ(address.GetTagName(), alias.GetTagName());

    const std::unique_ptr<x691::ASNType> clone(address.Clone());
    EXPECT_EQ(typeid(*clone), typeid(AddressInformation));
    EXPECT_EQ(clone->Compare(address), 0);
}

}  // namespace
}  // namespace h4501
