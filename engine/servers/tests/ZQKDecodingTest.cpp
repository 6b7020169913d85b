#include <gtest/gtest.h>

#include "ZQKTestSupport.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "corvex/servers/zqk/StatusMessages.h"
#include "corvex/servers/zqk/ZQKFieldReader.h"

using namespace qsp;
using namespace zqktest;

// Received frames may be short or malformed; every field the frame does not
// fully cover keeps its default and nothing is read beyond the bytes present.

TEST(ZQKDecoding, FieldsThatTheFrameDoesNotCoverKeepTheirDefaults) {
    EXPECT_EQ(DecodedFrom<AgentLoginRejected>(Hex("08 00 00 00 04 00"))->Reason, 0);
    EXPECT_EQ(DecodedFrom<AgentLoginRejected>(Hex("08 00 00 00 04 00 09"))->Reason, 0);

    auto queue = DecodedFrom<QueueStatus>(Hex("0E 00 00 00 38 00  03 00  78 00 00 00"));
    EXPECT_EQ(queue->PositionInQueue, 3);
    EXPECT_EQ(queue->EstimatedWaitTime, 120u);
    EXPECT_EQ(queue->QueueType, QueueStatus::eNone);

    // TimeZone and AnswerTime are taken only with all four of their bytes.
    auto user = DecodedFrom<UserDataUpdateRequest>(Hex(std::string("2E 00 00 00 47 00 ") + SampleGuidHex() +
                                                       " 61 00 00 00 00 00 00 00 00 00 00 00 00  3C 00 00 00  14 00"));
    EXPECT_EQ(user->UserID, SampleGuid());
    EXPECT_EQ(user->FirstName, "a");
    EXPECT_EQ(user->TimeZone, 60);
    EXPECT_EQ(user->AnswerTime, 10u);

    // The base decoder needs 4 bytes for the length.
    auto bare = DecodedFrom<IAmAlive>(Hex("06 00 00"));
    EXPECT_EQ(bare->totalLength, 0u);
}

TEST(ZQKDecoding, DecodersLookOnlyAtTheBytesNotAtTheLengthField) {
    // A length field that lies about the frame changes nothing in the fields.
    auto rejected = DecodedFrom<ChangeStatusRejected>(Hex("FF 00 00 00 63 00  03 00"));
    EXPECT_EQ(rejected->totalLength, 255u);
    EXPECT_EQ(rejected->Reason, 3);
}

TEST(ZQKDecoding, UnusedFieldsOfTheSignInConfirmationAreReadPast) {
    auto confirmation = DecodedFrom<AgentLoginConfirmation>(
        Hex(std::string("47 00 00 00 03 00  2A 00 00 00 ") + SampleGuidHex() +
            " 01 01  7A 7A 7A 00  67 00  64 00  01  11 11 11 11 11 11 11 11  22 22 22"
            " 33 33 33 33 33 33 33 33  44 44 44  01 00  44 45 50 00"));
    EXPECT_EQ(confirmation->SiteID, 42u);
    EXPECT_TRUE(confirmation->ContactCenterMember);
    EXPECT_TRUE(confirmation->CommunicationCenterMember);
    EXPECT_EQ(confirmation->ContactCenterGroupName, "g");
    EXPECT_EQ(confirmation->ContactCenterGroupDescription, "d");
    EXPECT_TRUE(confirmation->AgentCanAcceptConference);
    EXPECT_TRUE(confirmation->ChangePassword);
    EXPECT_FALSE(confirmation->PasswordChanged);
    EXPECT_EQ(confirmation->Departments, "DEP");
}

TEST(ZQKDecoding, ABooleanIsTrueOnlyForTheByteOne) {
    for (const auto& [byte, expected] : {std::pair{0x00, false}, {0x01, true}, {0x02, false}, {0xFF, false}}) {
        Bytes frame = Hex("07 00 00 00 46 00");
        frame.push_back(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(DecodedFrom<UserDataUpdateResponse>(frame)->IsSuccess, expected) << byte;
    }
}

TEST(ZQKDecoding, ATextWithoutItsNulEndsTheFrameAndKeepsItsDefault) {
    auto confirmation = DecodedFrom<ClientRegistrationConfirmation>(
        Hex(std::string("20 00 00 00 0F 00 ") + SampleGuidHex() + " 61 00 62 62 62"));
    EXPECT_EQ(confirmation->ClientID, SampleGuid());
    EXPECT_EQ(confirmation->FirstName, "a");
    EXPECT_EQ(confirmation->LastName, "");
    EXPECT_EQ(confirmation->MiddleName, "");
    EXPECT_EQ(confirmation->Description, "");
}

TEST(ZQKDecoding, ABlobLongerThanTheBytesPresentKeepsItsDefault) {
    // The key claims 200 bytes; the frame holds 3 of them.
    auto init = DecodedFrom<InitSessionRequest>(Hex("11 00 00 00 26 00  03 00 00 00  C8 00 00 00 01 02 03"));
    EXPECT_EQ(init->ProvidersSupported, 3u);
    EXPECT_EQ(init->PublicKey.size, 0u);

    // A count that would wrap a 32-bit offset is refused the same way.
    auto response = DecodedFrom<InitSessionResponse>(Hex("12 00 00 00 27 00  FE FF FF FF 01 02 03 04"));
    EXPECT_EQ(response->SessionKey.size, 0u);
    EXPECT_EQ(response->Challenge.size, 0u);

    // A blob whose count is cut off counts as empty; the next starts 4 bytes on.
    auto partial = DecodedFrom<InitSessionResponse>(Hex("0A 00 00 00 27 00  05 00"));
    EXPECT_EQ(partial->SessionKey.size, 0u);
}

TEST(ZQKDecoding, TheReaderMovesPastAbsentFieldsByTheirDefaultWidths) {
    const Bytes frame = Hex("41 42 00");
    ZQKFieldReader reader(frame.data(), static_cast<std::uint32_t>(frame.size()));
    ctl::String text = "default";
    ctl::MemoryBuffer blob = Blob({9});
    std::uint32_t number = 77;

    EXPECT_TRUE(reader.Read(text));
    EXPECT_EQ(text, "AB");
    EXPECT_EQ(reader.Offset(), 3u);
    EXPECT_FALSE(reader.Read(text));  // absent: one byte, the NUL of an empty text
    EXPECT_EQ(reader.Offset(), 4u);
    EXPECT_FALSE(reader.Read(blob));  // absent: the four bytes of an empty blob's count
    EXPECT_EQ(reader.Offset(), 8u);
    EXPECT_FALSE(reader.Read(number));
    EXPECT_EQ(reader.Offset(), 12u);
    EXPECT_EQ(text, "AB");
    EXPECT_EQ(BytesOf(blob), Bytes{9});
    EXPECT_EQ(number, 77u);
}

TEST(ZQKDecoding, TheReaderNeverOverflowsItsOffset) {
    const Bytes frame = Hex("01");
    ZQKFieldReader reader(frame.data(), 1, 0xFFFFFFF0u);
    std::uint32_t number = 5;
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(reader.Read(number));
    }
    EXPECT_EQ(reader.Offset(), 0xFFFFFFFFu);
    EXPECT_EQ(number, 5u);
}
