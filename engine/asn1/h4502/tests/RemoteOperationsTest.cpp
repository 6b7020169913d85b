// The X.880 remote-operation types: the ROS choice and its accessors, the
// reject problem, the invoke's presence bits and identifier range, and the
// codes and problems as two's-complement INTEGERs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "x691/testing/TestBytes.h"
#include "asn1gen/AlignedPer.h"
#include "x691/Integer.h"
#include "x880/Code.h"
#include "x880/GeneralProblem.h"
#include "x880/Invoke.h"
#include "x880/InvokeId.h"
#include "x880/InvokeProblem.h"
#include "x880/ROS.h"
#include "x880/Reject.h"
#include "x880/ReturnError.h"
#include "x880/ReturnErrorProblem.h"
#include "x880/ReturnResult.h"
#include "x880/ReturnResultProblem.h"
#include "x880/ReturnResult_result.h"

#include "h4502/testing/ApduFixtures.h"

namespace x880 {
namespace {

using asn1gen::testing::Decode;
using asn1gen::testing::Encode;
using x691::testing::Hex;
using x691::testing::ToHex;

using h450::fixtures::kTag;
using h450::fixtures::Printed;

// Which of the four accessors answer an object: "iRrj" with '-' for null.
std::string RosAccessors(const ROS& ros)
{
    // Each conditional needs its parentheses, since + binds tighter than ?:. All four accessors
    // are asked each time, so a wrong one that answers shows up beside the right one.
    return std::string(ros.GetInvoke() ? "i" : "-") + (ros.GetReturnResult() ? "R" : "-") +
           (ros.GetReturnError() ? "r" : "-") + (ros.GetReject() ? "j" : "-");
}

// The same scheme for the problem of a reject: "giRr" for general, invoke, returnResult and
// returnError, with '-' for null.
std::string ProblemAccessors(const Reject_problem& problem)
{
    return std::string(problem.GetGeneralProblem() ? "g" : "-") + (problem.GetInvokeProblem() ? "i" : "-") +
           (problem.GetReturnResultProblem() ? "R" : "-") + (problem.GetReturnErrorProblem() ? "r" : "-");
}

TEST(RemoteOperations, FreshRosHasNoAlternativeAndPrintsTheFirstName)
{
    // Until SetTag is called no accessor answers, yet printing already names the first
    // alternative, so the printed name does not prove that an invoke was selected.
    ROS ros(0, 0);
    EXPECT_EQ(RosAccessors(ros), "----");
    EXPECT_EQ(Printed(ros), "invoke (NULL)");
}

TEST(RemoteOperations, EachIndexSelectsItsApduWithItsContextTag)
{
    const struct {
        unsigned index;
        const char* accessors;
        const char* name;
    } cases[] = {{0, "i---", "invoke"}, {1, "-R--", "returnResult"}, {2, "--r-", "returnError"}, {3, "---j", "reject"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ROS ros(0, 0);
        // Selecting an index creates the alternative's object at once, which is why GetObject()
        // can be dereferenced below without a check.
        ros.SetTag(c.index, kTag);
        EXPECT_EQ(RosAccessors(ros), c.accessors);
        EXPECT_EQ(std::string(ros.GetTagName().c_str()), c.name);
        EXPECT_EQ(Printed(ros), std::string(c.name) + " {none}");
        EXPECT_EQ(ros.GetObject()->GetTagClass(), x691::ContextSpecific);
    }
    ROS ros(0, 0);
    // The indexes end at 3; selecting 4 leaves the choice without an object rather than with a
    // wrong one.
    ros.SetTag(4, kTag);
    EXPECT_EQ(ros.GetObject(), nullptr);
}

TEST(RemoteOperations, RejectProblemAccessorsTellTheKindsApartByClass)
{
    ROS ros(0, 0);
    ros.SetTag(3, kTag);
    // The reference stays usable while the problem is reselected below, because only the inner
    // choice changes and the ROS keeps its reject.
    Reject& reject = *ros.GetReject();
    EXPECT_EQ(reject.invokeId.GetValue(), 0);
    EXPECT_EQ(reject.problem.GetObject(), nullptr);
    EXPECT_EQ(ProblemAccessors(reject.problem), "----");

    const char* expected[] = {"g---", "-i--", "--R-", "---r"};
    for (unsigned index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        reject.problem.SetTag(index, kTag);
        EXPECT_EQ(ProblemAccessors(reject.problem), expected[index]);
        // All four kinds are INTEGERs that start at 0 and have the Universal class, so neither
        // value nor tag class tells them apart; only the accessors do.
        auto& value = static_cast<x691::Integer&>(*reject.problem.GetObject());
        EXPECT_EQ(value.GetValue(), 0);
        EXPECT_EQ(value.GetTagClass(), x691::Universal);
    }
}

TEST(RemoteOperations, OnlyTheInvokesOwnIdentifierIsLimitedTo16Bits)
{
    Invoke invoke(1, 2);
    // The setter clamps to the upper bound instead of wrapping: 70000 becomes 65535, where keeping
    // the low 16 bits would give 4464.
    invoke.invokeId.SetValue(70000);
    EXPECT_EQ(invoke.invokeId.GetValue(), 65535);

    // Every other identifier is an unconstrained INTEGER of the length form.
    InvokeId linked;
    linked.SetValue(70000);
    EXPECT_EQ(linked.GetValue(), 70000);
    // 70000 is hexadecimal 11170, so it takes the three octets 01 11 70 after the length 03.
    EXPECT_EQ(ToHex(Encode(linked)), "03 01 11 70");
}

TEST(RemoteOperations, InvokeWritesNoOptionalFieldThatIsNotMarked)
{
    ROS ros = h450::fixtures::Invoke(1, 10);
    Invoke& invoke = *ros.GetInvoke();
    // Both optional fields get a value but no IncludeOptionalField call. The presence bits alone
    // decide what is written, so neither value may reach the octets.
    invoke.linkedId.SetValue(2);
    const std::uint8_t argument[] = {0xAA};
    invoke.argument.SetValue(argument, 1);
    // Presence bits 00, invokeId 00 01, local 10.
    EXPECT_EQ(ToHex(Encode(invoke)), "00 00 01 00 01 0A");

    Invoke back(1, 2);
    ASSERT_TRUE(Decode(back, Hex("00 00 01 00 01 0A")));
    EXPECT_FALSE(back.HasOptionalField(0));
    EXPECT_FALSE(back.HasOptionalField(1));
    EXPECT_EQ(back.invokeId.GetValue(), 1);
}

// Local codes and problems are unconstrained INTEGERs in two's complement:
// the fewest octets that keep the sign.
TEST(RemoteOperations, CodesAndProblemsAreTwosComplement)
{
    // The values sit on both sides of the points where the length changes. 127 fits in 7F, but 128
    // needs 00 80, since 80 alone would read as -128; likewise -129 needs FF 7F, since 7F alone
    // would read as 127.
    const struct {
        int value;
        const char* octets;
    } cases[] = {{0, "01 00"}, {7, "01 07"}, {127, "01 7F"}, {128, "02 00 80"}, {200, "02 00 C8"},
                 {1004, "02 03 EC"}, {-1, "01 FF"}, {-129, "02 FF 7F"}, {65536, "03 01 00 00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Code code;
        h450::fixtures::SetLocal(code, c.value);
        // The index bit 0 of local, padded, before the length.
        EXPECT_EQ(ToHex(Encode(code)), std::string("00 ") + c.octets);
        Code back;
        ASSERT_TRUE(Decode(back, Hex(std::string("00 ") + c.octets)));
        // The cast below is valid only for the local alternative, so another index has to end the
        // test first.
        ASSERT_EQ(back.GetIndex(), 0u);
        EXPECT_EQ(static_cast<x691::Integer&>(*back.GetObject()).GetValue(), c.value);

        // A problem is a bare INTEGER, not a choice, so the same octets appear without the leading
        // 00.
        GeneralProblem problem;
        problem.SetValue(c.value);
        EXPECT_EQ(ToHex(Encode(problem)), c.octets);
    }
}

// The result of a returnResult has no extension bit: the code's index bit
// comes first; a leading 1 is the global alternative, not an extension.
TEST(RemoteOperations, ResultHasNoExtensionBit)
{
    const std::uint8_t octets[] = {0xAB};
    ReturnResult_result result;
    h450::fixtures::SetLocal(result.opcode, 5);
    result.result.SetValue(octets, 1);
    // The index bit 0 padded to 00, the local code 01 05, then the result as counted octets, 01
    // AB.
    EXPECT_EQ(ToHex(Encode(result)), "00 01 05 01 AB");

    ReturnResult_result global;
    // 80 is the index bit 1 with padding, 02 28 02 an OBJECT IDENTIFIER of two octets (28 is 40,
    // so 1.0, then 2), and 01 AB the result. Were the first bit an extension bit, the octets after
    // it would be read differently.
    ASSERT_TRUE(Decode(global, Hex("80 02 28 02 01 AB")));
    EXPECT_EQ(global.opcode.GetIndex(), 1u);
    EXPECT_EQ(ToHex(Encode(global)), "80 02 28 02 01 AB");
}

TEST(RemoteOperations, SequencesPrintThroughTheBaseWhateverTheyHold)
{
    ROS ros = h450::fixtures::Invoke(9, 10);
    // Marked fields, set codes and a selected problem are mixed here to show that none of them
    // changes the printed text.
    ros.GetInvoke()->IncludeOptionalField(0);
    ReturnError error;
    error.invokeId.SetValue(3);
    h450::fixtures::SetLocal(error.errorCode, 1004);
    Reject reject;
    reject.problem.SetTag(1, kTag);
    ReturnResult answer;
    answer.IncludeOptionalField(0);
    h450::fixtures::SetLocal(answer.result.opcode, 4);
    // The list type is spelled out because the pointers have different types, from which no common
    // element type could be deduced; each converts to the base here.
    for (const x691::ASNType* value : std::initializer_list<const x691::ASNType*>{
             ros.GetInvoke(), &error, &reject, &answer, &answer.result})
        EXPECT_EQ(Printed(*value), "{none}");
}

}  // namespace
}  // namespace x880
