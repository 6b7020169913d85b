// The command, indication, user-input, multilink, flow-control and channel
// rate types: the miscellaneous command's choice step by step, the bits the
// choices and constraints give, the lists a new value already holds, the
// unsigned 32-bit numbers, the DTMF alphabet, and alternatives past the
// module's edition kept as octets.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "h245/ArrayOf_PictureReference.h"
#include "h245/CommandMessage.h"
#include "h245/ConferenceIndication.h"
#include "h245/ConnectionIdentifier.h"
#include "h245/DialingInformation.h"
#include "h245/DialingInformationNetworkType.h"
#include "h245/DialingInformationNumber.h"
#include "h245/EncryptionSync.h"
#include "h245/EndSessionCommand_gstnOptions.h"
#include "h245/FlowControlCommand_restriction.h"
#include "h245/FlowControlCommand_scope.h"
#include "h245/FunctionNotUnderstood.h"
#include "h245/JitterIndication.h"
#include "h245/JitterIndication_scope.h"
#include "h245/LogicalChannelRateRelease.h"
#include "h245/LogicalChannelRateRequest.h"
#include "h245/MaximumBitRate.h"
#include "h245/MiscellaneousCommand_type.h"
#include "h245/MiscellaneousCommand_type_lostPartialPicture.h"
#include "h245/MiscellaneousCommand_type_videoFastUpdateGOB.h"
#include "h245/MiscellaneousCommand_type_videoFastUpdateMB.h"
#include "h245/MiscellaneousIndication_type.h"
#include "h245/MultilinkIndication_crcDesired.h"
#include "h245/MultilinkResponse_maximumHeaderInterval.h"
#include "h245/PictureReference.h"
#include "h245/SendTerminalCapabilitySet_specificRequest.h"
#include "h245/TransportCapability.h"
#include "h245/UserInputIndication.h"
#include "h245/UserInputIndication_extendedAlphanumeric.h"
#include "h245/UserInputIndication_signal.h"
#include "x691/Integer.h"
#include "x691/Null.h"
#include "x691/OctetString.h"

#include "TypeChecks.h"

namespace h245 {
namespace {

using namespace testing;

// Null comes back in two cases: the index made no object, or the object is of another class than
// T. With x691::ASNType as T only the first case is left, which is how later tests check that
// nothing was made. The choice keeps the object, so callers finish with the pointer before they
// select again.
template <typename T>
T* Made(x691::Choice& choice, unsigned index)
{
    choice.SetTag(index, kTag);
    return dynamic_cast<T*>(choice.GetObject());
}

// One choice object goes through all these selections in turn, so the test also checks that each
// SetTag replaces what the previous one left behind.
TEST(CommandTypes, MiscellaneousCommandTypeCreatesEachAlternative)
{
    MiscellaneousCommand_type type;
    // Index 0 alone does not mean that the first alternative was selected: a new choice already
    // reports it and prints its name, but holds no object. Code that must tell the two apart has
    // to look at GetObject.
    EXPECT_EQ(type.GetIndex(), 0u);
    EXPECT_EQ(type.GetObject(), nullptr);
    EXPECT_EQ(Printed(type), "equaliseDelay (NULL)");

    for (unsigned index : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 9u, 14u, 15u, 17u, 18u})
        EXPECT_NE(Made<x691::Null>(type, index), nullptr) << index;
    EXPECT_NE(Made<MiscellaneousCommand_type_videoFastUpdateGOB>(type, 6), nullptr);
    EXPECT_NE(Made<EncryptionSync>(type, 12), nullptr);
    EXPECT_NE(Made<MiscellaneousCommand_type_lostPartialPicture>(type, 21), nullptr);
    for (unsigned index : {20u, 22u}) {
        auto* pictures = Made<ArrayOf_PictureReference>(type, index);
        ASSERT_NE(pictures, nullptr) << index;
        EXPECT_EQ(pictures->GetSize(), 0u);
    }
    // The loop ended on index 22, so that alternative is still selected here. Comparing
    // rfind(name, 0) with 0 is a prefix test, which leaves the printed list itself open.
    EXPECT_EQ(Printed(type).rfind("recoveryReferencePicture", 0), 0u);

    auto* tradeOff = Made<x691::Integer>(type, 7);
    ASSERT_NE(tradeOff, nullptr);
    // A value above the range is cut to the top of the range, not rejected: 40 becomes 31, while
    // the 5 set below is kept.
    tradeOff->SetValue(40);
    EXPECT_EQ(tradeOff->GetValue(), 31);
    tradeOff->SetValue(5);
    EXPECT_EQ(Printed(type), "videoTemporalSpatialTradeOff 5");
    // The integer of this alternative starts at 1 without a SetValue, so a new value is not 0
    // everywhere.
    EXPECT_EQ(Made<x691::Integer>(type, 11)->GetValue(), 1);

    // An index past the table makes nothing, prints its number and has no
    // encoding (it would otherwise go out as an open type of one zero octet).
    type.SetTag(23, kTag);
    EXPECT_EQ(type.GetObject(), nullptr);
    EXPECT_EQ(Printed(type), "No Tag Name <23> (NULL)");
    EXPECT_TRUE(Refused(type));
    // The index is still 23, so a direct call has nothing to make and must report that through its
    // result.
    EXPECT_FALSE(type.CreateObject());
}

TEST(CommandTypes, MiscellaneousCommandTypeComparesClonesAndCasts)
{
    MiscellaneousCommand_type freeze, update, again, empty;
    freeze.SetTag(4, kTag);
    update.SetTag(5, kTag);
    again.SetTag(4, kTag);
    // The lower index sorts first: 4 against 5 gives -1, and two separate choices at 4 are equal.
    // The empty choice stands at index 0 without an object, so Compare has to cope with a null on
    // one side.
    EXPECT_EQ(freeze.Compare(update), -1);
    EXPECT_EQ(freeze.Compare(again), 0);
    EXPECT_EQ(empty.Compare(freeze), -1);

    MiscellaneousCommand_type gob;
    gob.SetTag(6, kTag);
    ASSERT_NE(gob.GetMiscellaneousCommand_type_videoFastUpdateGOB(), nullptr);
    EXPECT_EQ(gob.GetMiscellaneousCommand_type_videoFastUpdateMB(), nullptr);
    gob.GetMiscellaneousCommand_type_videoFastUpdateGOB()->firstGOB.SetValue(3);
    // The copy is taken while the GOB alternative is selected, and the source then moves to index
    // 10. The copy must still hold firstGOB 3, which works only if Clone copies the object instead
    // of sharing it.
    std::unique_ptr<x691::ASNType> copy(gob.Clone());
    gob.SetTag(10, kTag);
    EXPECT_EQ(gob.GetMiscellaneousCommand_type_videoFastUpdateGOB(), nullptr);
    EXPECT_NE(gob.GetMiscellaneousCommand_type_videoFastUpdateMB(), nullptr);
    auto& kept = dynamic_cast<MiscellaneousCommand_type&>(*copy);
    ASSERT_NE(kept.GetMiscellaneousCommand_type_videoFastUpdateGOB(), nullptr);
    EXPECT_EQ(kept.GetMiscellaneousCommand_type_videoFastUpdateGOB()->firstGOB.GetValue(), 3);

    // Cloning has to accept a choice with no object and leave the copy empty as well.
    std::unique_ptr<x691::ASNType> emptyCopy(empty.Clone());
    EXPECT_EQ(dynamic_cast<x691::Choice&>(*emptyCopy).GetObject(), nullptr);
}

TEST(CommandTypes, BitsOfTheChoicesAndSequences)
{
    LogicalChannelRateRelease release;
    MultilinkIndication_crcDesired crc;
    DialingInformationNetworkType gstn;
    // Extension bit 0, then index 2 in two bits: 0 10 gives 0x40. The next index, 3, is already an
    // extension alternative.
    gstn.SetTag(2, kTag);
    DialingInformationNetworkType mobile;
    mobile.SetTag(3, kTag);
    MultilinkResponse_maximumHeaderInterval interval;
    interval.currentInterval.SetValue(1000);
    FlowControlCommand_scope resource;
    // This choice has no extension bit, so the two index bits come first: 01 gives 0x40, then 1000
    // follows in its own two octets as 03 E8. Index 2 below gives 10, hence 0x80.
    Made<x691::Integer>(resource, 1)->SetValue(1000);
    FlowControlCommand_scope whole;
    whole.SetTag(2, kTag);
    FunctionNotUnderstood command;
    // Index 2 of the outer choice is 10; the command adds its extension bit 0 and index 1 in three
    // bits, 001. With two more zero bits that is 10 0 001 00, or 0x84.
    Made<CommandMessage>(command, 2)->SetTag(1, kTag);
    MiscellaneousCommand_type_videoFastUpdateGOB gob;
    // Both numbers take five bits, counted from their lower bounds 0 and 1: 3 is 00011 and 2 goes
    // out as 00001. Together with padding that is 0x18 0x40.
    gob.firstGOB.SetValue(3);
    gob.numberOfGOBs.SetValue(2);
    MiscellaneousCommand_type_videoFastUpdateMB mb;
    MiscellaneousCommand_type_videoFastUpdateMB mbFirst;
    // The mark sets the third bit of the preamble, 001, hence 0x20, and firstMB itself adds two
    // octets.
    mbFirst.IncludeOptionalField(1);
    JitterIndication jitter;
    jitter.scope.SetTag(2, kTag);
    SendTerminalCapabilitySet_specificRequest specific;
    UserInputIndication_signal signal;
    // Three preamble bits of 0 are followed directly, without alignment, by # as 0x23 in eight
    // bits: 000 00100011 gives 04 60.
    signal.signalType.SetValue("#");
    UserInputIndication_extendedAlphanumeric extended;
    DialingInformationNumber number;
    // The extension and presence bits and the length 3 in six bits make 0x03. The characters are
    // numbered from the space as 0, so 9, space and 1 become A, 0 and 2. The list count goes out
    // as 1 - 1 in eight bits, then gstn as 0 10.
    number.networkAddress.SetValue("9 1");
    static_cast<x691::Choice&>(number.networkType[0]).SetTag(2, kTag);
    ExpectOctets({
        {"logicalChannelRateRelease: the extension bit alone", release, {0x00}},
        {"crcDesired: the extension bit alone", crc, {0x00}},
        {"gstn", gstn, {0x40}},
        {"mobile: small number 0, an open type of one zero octet", mobile, {0x80, 0x01, 0x00}},
        {"currentInterval 1000", interval, {0x00, 0x03, 0xE8}},
        {"resourceID 1000", resource, {0x40, 0x03, 0xE8}},
        {"wholeMultiplex", whole, {0x80}},
        {"not understood command: no extension bit", command, {0x84}},
        {"GOB 3, 2 GOBs: no preamble", gob, {0x18, 0x40}},
        {"MB as constructed", mb, {0x00, 0x00, 0x00}},
        {"MB with firstMB", mbFirst, {0x20, 0x00, 0x00, 0x00, 0x00}},
        {"jitter without its optional fields", jitter, {0x10, 0x00}},
        {"specific request: its lists are absent", specific, {0x00}},
        {"signal #: the preamble and the character", signal, {0x04, 0x60}},
        {"extended alphanumeric as constructed", extended, {0x00, 0x00}},
        {"network address in four-bit characters", number, {0x03, 0xA0, 0x20, 0x04}},
    });
}

TEST(CommandTypes, NewValuesBoundsAndPreCreatedLists)
{
    LogicalChannelRateRequest rate;
    EXPECT_EQ(rate.sequenceNumber.GetValue(), 0);
    EXPECT_EQ(rate.logicalChannelNumber.GetValue(), 1);
    EXPECT_EQ(rate.maximumBitRate.GetValue(), 0);

    // 32-bit numbers take every unsigned value and compare as unsigned.
    ConnectionIdentifier largest, small;
    // The cast stores the bit pattern of -1, so reading needs the cast back to unsigned. A signed
    // comparison would put this value below 1 and return -1, where the test expects 1.
    largest.channelTag.SetValue(static_cast<int>(4294967295u));
    small.channelTag.SetValue(1);
    EXPECT_EQ(static_cast<std::uint32_t>(largest.channelTag.GetValue()), 4294967295u);
    EXPECT_EQ(largest.Compare(small), 1);
    MaximumBitRate bitRate;
    bitRate.SetValue(static_cast<int>(4294967295u));
    EXPECT_EQ(static_cast<std::uint32_t>(bitRate.GetValue()), 4294967295u);

    DialingInformation dialing;
    EXPECT_EQ(Made<x691::Integer>(dialing, 2)->GetValue(), 1);
    auto* differential = Made<x691::Array>(dialing, 1);
    ASSERT_NE(differential, nullptr);
    ASSERT_EQ(differential->GetSize(), 1u);
    const auto& number = dynamic_cast<const DialingInformationNumber&>((*differential)[0]);
    ASSERT_EQ(number.networkType.GetSize(), 1u);
    // The element that a new list already holds is a choice with nothing selected. A caller has to
    // select its network type, as the encoding test does with SetTag(2).
    EXPECT_EQ(dynamic_cast<const x691::Choice&>(number.networkType[0]).GetObject(), nullptr);

    SendTerminalCapabilitySet_specificRequest specific;
    // Both lists hold an element although their presence bits are clear, so the size does not show
    // whether a list will be encoded; the same new value encodes as the single octet 0x00.
    EXPECT_EQ(specific.capabilityTableEntryNumbers.GetSize(), 1u);
    EXPECT_EQ(specific.capabilityDescriptorNumbers.GetSize(), 1u);

    ConferenceIndication conference;
    EXPECT_EQ(Made<x691::Integer>(conference, 0)->GetValue(), 0);
    PictureReference picture;
    auto* pictureNumber = Made<x691::Integer>(picture, 0);
    pictureNumber->SetValue(2000);
    EXPECT_EQ(pictureNumber->GetValue(), 1023);

    JitterIndication jitter;
    // The rows hold references into jitter, so the loop changes its fields directly. Each row
    // gives the first value past the range and the top it is cut to; -1 must end at 0 here, unlike
    // in the unsigned 32-bit numbers above.
    const struct {
        x691::Integer& field;
        long above;
        long top;
    } bounds[] = {
        {jitter.estimatedReceivedJitterMantissa, 4, 3},
        {jitter.estimatedReceivedJitterExponent, 8, 7},
        {jitter.skippedFrameCount, 16, 15},
        {jitter.additionalDecoderBuffer, 262144, 262143},
    };
    for (const auto& b : bounds) {
        b.field.SetValue(b.above);
        EXPECT_EQ(b.field.GetValue(), b.top);
        b.field.SetValue(-1);
        EXPECT_EQ(b.field.GetValue(), 0);
    }
}

TEST(CommandTypes, ChoicesMakeTheirObjects)
{
    EndSessionCommand_gstnOptions gstn;
    EXPECT_NE(Made<x691::Null>(gstn, 4), nullptr);
    // Selecting index 5 makes no object, yet decoding the same index from a peer gives an
    // OctetString, as the last test shows.
    EXPECT_EQ(Made<x691::ASNType>(gstn, 5), nullptr);
    FlowControlCommand_restriction restriction;
    auto* maximum = Made<x691::Integer>(restriction, 0);
    maximum->SetValue(16777216);
    EXPECT_EQ(maximum->GetValue(), 16777215);
    EXPECT_EQ(Made<x691::ASNType>(restriction, 2), nullptr);
    MiscellaneousIndication_type indication;
    Made<x691::Integer>(indication, 9)->SetValue(32);
    // Reading through GetObject keeps the selection and its value; another call of Made would
    // select the alternative again.
    EXPECT_EQ(static_cast<x691::Integer&>(*indication.GetObject()).GetValue(), 31);
    EXPECT_NE(Made<TransportCapability>(indication, 11), nullptr);
    EXPECT_EQ(Made<x691::ASNType>(indication, 12), nullptr);

    // A plain INTEGER alternative is no LogicalChannelNumber.
    JitterIndication_scope scope;
    // The comma operator makes the selection before the accessor is asked, within one expression.
    EXPECT_NE((scope.SetTag(0, kTag), scope.GetLogicalChannelNumber()), nullptr);
    EXPECT_EQ((scope.SetTag(1, kTag), scope.GetLogicalChannelNumber()), nullptr);
}

TEST(CommandTypes, SignalTypeTakesOneCharacterOfItsAlphabet)
{
    UserInputIndication_signal signal;
    for (char c : std::string("0123456789#*ABCD!")) {
        // SetValue takes a terminated string, so the single character needs its own zero behind
        // it.
        const char text[] = {c, 0};
        signal.signalType.SetValue(text);
        EXPECT_EQ(std::string(signal.signalType.GetValue()), std::string(1, c));
    }
    for (const char* outside : {"a", ","}) {
        signal.signalType.SetValue(outside);
        // The alphabet is case-sensitive: A is permitted, a is not. The cast keeps the character
        // code from being negative where char is signed.
        EXPECT_FALSE(signal.signalType.IsPermitted(static_cast<unsigned char>(outside[0])));
        // Only the absence of the refused character is checked; what the field holds instead is
        // left open.
        EXPECT_EQ(std::string(signal.signalType.GetValue()).find(outside[0]), std::string::npos);
    }
}

// Alternatives past the module's edition arrive as open types and are kept
// as their octets.
TEST(CommandTypes, UnknownAlternativesRoundTripAsOctets)
{
    UserInputIndication input;
    // Extension bit 1 and the small number 4 make 0x84. Two root alternatives come before the
    // extensions, so this is index 6; then follow the length 1 and the content AB.
    const Bytes sixth = {0x84, 0x01, 0xAB};
    ASSERT_TRUE(Decode(input, sixth));
    EXPECT_EQ(input.GetIndex(), 6u);
    EXPECT_EQ(input.GetUserInputIndication_signal(), nullptr);
    EXPECT_EQ(Encode(input), sixth);

    EndSessionCommand_gstnOptions gstn;
    // The small number is 0 behind the extension bit, and the root has the five indices 0 to 4, so
    // this is index 5 with two octets of content.
    const Bytes fifth = {0x80, 0x02, 0x12, 0x34};
    ASSERT_TRUE(Decode(gstn, fifth));
    EXPECT_EQ(gstn.GetIndex(), 5u);
    EXPECT_NE(dynamic_cast<x691::OctetString*>(gstn.GetObject()), nullptr);
    EXPECT_EQ(Printed(gstn).rfind("No Tag Name <5> ", 0), 0u);
    EXPECT_EQ(Encode(gstn), fifth);
}

}  // namespace
}  // namespace h245
