/*
 * Compares the bytes that session and status messages encode to with frames written out by hand,
 * and checks that they decode back to the same fields. Cases builds the rows, and the
 * parameterized test runs once per row. A row holds a message either as constructed or with fields
 * set by a lambda, plus the expected hex. The plain tests after it check the table of message
 * types and the lengths and offsets that the encoder produces.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ZQKTestSupport.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "corvex/servers/zqk/StatusMessages.h"
#include "corvex/servers/zqk/ZQKMessageTable.h"

using namespace qsp;
using namespace zqktest;

namespace {


// In each expected frame the first four bytes are the total length, header included, low byte
// first, and the next two are the message id. A row made by Default pins the values a new message
// starts with; its Case partner, whose name ends in Set, fills fields so that their places in the
// frame can be seen. A new field in a message changes both rows, length included.
std::vector<EncodingCase> Cases() {
    return {
        Default<InitSessionRequest>("0E 00 00 00 26 00  00 00 00 00  00 00 00 00"),
        Case<InitSessionRequest>("InitSessionRequestSet",
                                 [](auto& m) {
                                     m.ProvidersSupported = 3;
                                     // A blob is written as a 4-byte count and then its bytes. The
                                     // frame is 6 + 4 + 4 + 2 = 16 bytes, hence the 10 at its
                                     // start.
                                     m.PublicKey = Blob({0xAA, 0xBB});
                                 },
                                 "10 00 00 00 26 00  03 00 00 00  02 00 00 00 AA BB"),
        Default<InitSessionResponse>("0E 00 00 00 27 00  00 00 00 00  00 00 00 00"),
        Case<InitSessionResponse>("InitSessionResponseSet",
                                  [](auto& m) {
                                      // Two blobs in a row with different lengths show that each
                                      // has its own count: 6 + 4 + 3 + 4 + 1 = 18, or 0x12.
                                      m.SessionKey = Blob({1, 2, 3});
                                      m.Challenge = Blob({4});
                                  },
                                  "12 00 00 00 27 00  03 00 00 00 01 02 03  01 00 00 00 04"),
        Default<AgentLoginRequest>("2B 00 00 00 05 00  00  00 00 00 00  00 " + Z16 +
                                   " 00  00 00 00 00  00 00 00 00  00 00  00 00 00 00"),
        Case<AgentLoginRequest>("AgentLoginRequestSet",
                                [](auto& m) {
                                    // Texts go out without a count and end with a NUL, so this
                                    // name takes four bytes, while the signature after it takes a
                                    // 4-byte count plus two.
                                    m.UserName = "ann";
                                    m.PasswordSignature = Blob({0x11, 0x22});
                                    m.ContactCenterName = "cc";
                                    // An id is written as 16 raw bytes, without count or
                                    // terminator, between the center name and the version.
                                    m.TicketID = SampleGuid();
                                    m.Version = "1.0.0043.0";
                                    // The four zero bytes that follow this key in the frame come
                                    // from no field set here; they stay in place ahead of the two
                                    // flags.
                                    m.SignatureKey = Blob({0x33});
                                    m.ChangePassword = true;
                                    m.PasswordVerified = true;
                                    // Closes the frame with 4 + 3 bytes. The sum is 6 + 4 + 6 + 3
                                    // + 16 + 11 + 5 + 4 + 2 + 7 = 64, or 0x40.
                                    m.NewPassword = Blob({0x44, 0x55, 0x66});
                                },
                                "40 00 00 00 05 00  61 6E 6E 00  02 00 00 00 11 22  63 63 00 " + G +
                                    " 31 2E 30 2E 30 30 34 33 2E 30 00  01 00 00 00 33  00 00 00 00"
                                    " 01 01  03 00 00 00 44 55 66"),
        Default<AgentLoginConfirmation>("39 00 00 00 03 00  00 00 00 00 " + Z16 +
                                        " 00 00  00 00 00  00  00 00 00 00 00 00 00 00  00 00 00"
                                        " 00 00 00 00 00 00 00 00  00 00 00  00 00  00"),
        Case<AgentLoginConfirmation>("AgentLoginConfirmationSet",
                                     [](auto& m) {
                                         m.SiteID = 7;
                                         m.AgentID = SampleGuid();
                                         // The flag next to it, CommunicationCenterMember, is left
                                         // false, so the pair 01 00 would show it if the two
                                         // changed places.
                                         m.ContactCenterMember = true;
                                         // An empty text, the single 00 after the two flags,
                                         // stands before this one on the wire.
                                         m.ContactCenterGroupName = "g";
                                         m.ContactCenterGroupDescription = "d";
                                         m.AgentCanAcceptConference = true;
                                         // Set without ChangePassword, which comes first, so the
                                         // pair reads 00 01. Before it lie 22 zero bytes of fields
                                         // that are written but not set.
                                         m.PasswordChanged = true;
                                         // Three one-letter texts are set in this case, and they
                                         // alone make the frame 60 bytes long where the default
                                         // has 57.
                                         m.Departments = "D";
                                     },
                                     "3C 00 00 00 03 00  07 00 00 00 " + G +
                                         " 01 00  00  67 00  64 00  01  00 00 00 00 00 00 00 00  00 00 00"
                                         " 00 00 00 00 00 00 00 00  00 00 00  00 01  44 00"),
        Default<AgentLoginRejected>("08 00 00 00 04 00  00 00"),
        Case<AgentLoginRejected>("AgentLoginRejectedSet", [](auto& m) { m.Reason = 9; },
                                 "08 00 00 00 04 00  09 00"),
        Default<AgentLogoffRequest>("06 00 00 00 07 00"),
        Default<AgentLogoffConfirmation>("08 00 00 00 06 00  00 00"),
        Case<AgentLogoffConfirmation>("AgentLogoffConfirmationSet", [](auto& m) { m.Reason = 2; },
                                      "08 00 00 00 06 00  02 00"),
        Default<AreYouAlive>("06 00 00 00 08 00"),
        Default<IAmAlive>("06 00 00 00 25 00"),
        Default<Disconnect>("08 00 00 00 18 00  00 00"),
        Case<Disconnect>("DisconnectSet", [](auto& m) { m.Reason = 5; }, "08 00 00 00 18 00  05 00"),
        Default<DisconnectAgent>("16 00 00 00 19 00 " + Z16),
        Case<DisconnectAgent>("DisconnectAgentSet", [](auto& m) { m.AgentID = SampleGuid(); },
                              "16 00 00 00 19 00 " + G),
        Default<ClientRegistrationRequest>("2D 00 00 00 11 00  00  00 00 00 00  00 00 00 00  00 00 00 00 " + Z16 +
                                           " 00  00  00 00 00 00  00 00 00 00"),
        Case<ClientRegistrationRequest>("ClientRegistrationRequestSet",
                                        [](auto& m) {
                                            m.UserName = "u";
                                            // The count 1 and the byte 01 look alike in the frame:
                                            // 01 00 00 00 is the count and the last 01 the
                                            // content.
                                            m.FirstBlob = Blob({1});
                                            m.ContactCenterID = 2;
                                            m.ContactCenterGroupID = 3;
                                            m.TicketID = SampleGuid();
                                            m.Description = "d";
                                            m.Version = "v";
                                            // Four zero bytes stand between the version and this
                                            // blob, so its own count begins at offset 45 of the 51
                                            // bytes.
                                            m.ThirdBlob = Blob({2, 3});
                                        },
                                        "33 00 00 00 11 00  75 00  01 00 00 00 01  02 00 00 00  03 00 00 00 " + G +
                                            " 64 00  76 00  00 00 00 00  02 00 00 00 02 03"),
        Default<ClientRegistrationConfirmation>("1B 00 00 00 0F 00 " + Z16 + " 00 00 00 00 00"),
        Case<ClientRegistrationConfirmation>("ClientRegistrationConfirmationSet",
                                             [](auto& m) {
                                                 m.ClientID = SampleGuid();
                                                 // Each text gets its own letter, so the run a to e
                                                 // in the frame shows the order in which the five
                                                 // fields are written; two exchanged fields would
                                                 // exchange their letters.
                                                 m.FirstName = "a";
                                                 m.LastName = "b";
                                                 m.MiddleName = "c";
                                                 m.ContactCenterGroupName = "d";
                                                 m.Description = "e";
                                             },
                                             "20 00 00 00 0F 00 " + G + " 61 00 62 00 63 00 64 00 65 00"),
        Default<ClientRegistrationRejected>("08 00 00 00 10 00  00 00"),
        Case<ClientRegistrationRejected>("ClientRegistrationRejectedSet", [](auto& m) { m.Reason = 12; },
                                         "08 00 00 00 10 00  0C 00"),
        Default<DispatcherLoginConfirmation>("06 00 00 00 1A 00"),
        Default<DispatcherLoginRejected>("06 00 00 00 1B 00"),
        Default<DispatcherLoginRequest>("06 00 00 00 1C 00"),
        Default<DispatcherLogoffConfirmation>("06 00 00 00 1D 00"),
        Default<DispatcherLogoffRequest>("06 00 00 00 1E 00"),
        Default<DispatcherResponse>("06 00 00 00 1F 00"),

        Default<ChangeStatusRequest>("0A 00 00 00 0E 00  00 00 00 00"),
        Case<ChangeStatusRequest>("ChangeStatusRequestSet",
                                  [](auto& m) { m.Flags = ZQKStatus::AvaliableForContactCenter | ZQKStatus::AwayForContactCenter; },
                                  "0A 00 00 00 0E 00  05 00 00 00"),
        Default<ChangeStatusConfirmation>("0A 00 00 00 0C 00  00 00 00 00"),
        Case<ChangeStatusConfirmation>("ChangeStatusConfirmationSet", [](auto& m) { m.Flags = 10; },
                                       "0A 00 00 00 0C 00  0A 00 00 00"),
        Default<ChangeStatusRejected>("08 00 00 00 0D 00  00 00"),
        Case<ChangeStatusRejected>("ChangeStatusRejectedSet", [](auto& m) { m.Reason = 3; },
                                   "08 00 00 00 0D 00  03 00"),
        Default<RefreshOnlineStatus>("06 00 00 00 39 00"),
        Default<OnlineStatusUpdate>("0E 00 00 00 35 00  00 00 00 00  00 00 00 00"),
        Case<OnlineStatusUpdate>("OnlineStatusUpdateSet",
                                 [](auto& m) {
                                     // The number of entries is set by hand and is separate from
                                     // the blob's count, which is in bytes: one entry here, 18
                                     // bytes there.
                                     m.Count = 1;
                                     // One entry is a 16-byte user id and a 2-byte value, 18 bytes
                                     // or 0x12. With the header and the two 4-byte counts the
                                     // frame has 32.
                                     m.Data = Blob(Hex(std::string(SampleGuidHex()) + " 02 00"));
                                 },
                                 "20 00 00 00 35 00  01 00 00 00  12 00 00 00 " + G + " 02 00"),
        Default<UserDataUpdateRequest>("2E 00 00 00 47 00 " + Z16 +
                                       " 00 00 00 00 00 00 00 00 00 00 00 00  20 FE FF FF  0A 00 00 00"
                                       "  00 00 00 00"),
        Case<UserDataUpdateRequest>("UserDataUpdateRequestSet",
                                    [](auto& m) {
                                        m.UserID = SampleGuid();
                                        // Twelve texts from here to EMail take the letters a to l
                                        // in wire order, and the two numbers follow directly
                                        // behind them.
                                        m.FirstName = "a";
                                        m.LastName = "b";
                                        m.Address = "c";
                                        m.City = "d";
                                        m.State = "e";
                                        m.Zip = "f";
                                        m.Country = "g";
                                        m.HomePhone = "h";
                                        m.BusinessPhone = "i";
                                        m.CellPhone = "j";
                                        m.FaxNumber = "k";
                                        m.EMail = "l";
                                        // Replaces the default -480, which the row above shows as
                                        // 20 FE FF FF in two's complement, low byte first.
                                        m.TimeZone = 60;
                                        // The default is 10, so 14 00 00 00 proves that the set
                                        // value was written.
                                        m.AnswerTime = 20;
                                        // These last four texts come after the numbers and not
                                        // with the other twelve, so a decoder has to pass TimeZone
                                        // and AnswerTime to reach them.
                                        m.BusySignalMsg = "w";
                                        m.NoAnswerMsg = "x";
                                        m.NotInOfficeMsg = "y";
                                        m.AfterHoursMsg = "z";
                                    },
                                    "3E 00 00 00 47 00 " + G +
                                        " 61 00 62 00 63 00 64 00 65 00 66 00 67 00 68 00 69 00 6A 00 6B 00 6C 00"
                                        "  3C 00 00 00  14 00 00 00  77 00 78 00 79 00 7A 00"),
        Default<UserDataUpdateResponse>("07 00 00 00 46 00  00"),
        Case<UserDataUpdateResponse>("UserDataUpdateResponseSet", [](auto& m) { m.IsSuccess = true; },
                                     "07 00 00 00 46 00  01"),
        Default<QueueStatus>("0E 00 00 00 38 00  00 00  00 00 00 00  00 00"),
        Case<QueueStatus>("QueueStatusSet",
                          [](auto& m) {
                              m.PositionInQueue = 3;
                              // A four-byte value between two of two bytes: 120 appears as 78 00
                              // 00 00, and 6 + 2 + 4 + 2 gives the 14 in the length field.
                              m.EstimatedWaitTime = 120;
                              m.QueueType = QueueStatus::eAgentQueue;
                          },
                          "0E 00 00 00 38 00  03 00  78 00 00 00  02 00"),
    };
}

}  // namespace

TEST_P(ZQKMessageEncoding, EncodesTheHandWrittenFrameAndDecodesBackToTheSameFields) {
    // The round trip needs both directions: comparing bytes catches an encoder and a decoder that
    // agree on the same wrong layout, and decoding back catches a field that is written but not
    // read.
    ExpectEncodesAndDecodesBack(GetParam());
}

// Turns each row into a test of its own, named by EncodingCaseName. Googletest requires these
// names to be unique within the suite and made of letters, digits and underscores, so a second row
// for a class needs a name different from its default row.
INSTANTIATE_TEST_SUITE_P(SessionAndStatusMessages, ZQKMessageEncoding, testing::ValuesIn(Cases()),
                         EncodingCaseName);

// Walks the table of message types and checks that id, name and factory of a row belong together,
// since a row copied and only half changed would still compile.
TEST(ZQKMessageEncoding, EveryRowCreatesItsOwnClass) {
    for (const ZQKMessageType& type : MessageTypes()) {
        // Both pointers are checked fatally before use, as calling an empty factory would crash
        // the whole run. The dispatch function is only checked for presence, not called.
        ASSERT_NE(type.create, nullptr) << type.name;
        ASSERT_NE(type.dispatch, nullptr) << type.name;
        auto message = type.create();
        // Asks the created object for its id, which ties the factory to the row; an exchanged pair
        // of factories would fail here.
        EXPECT_EQ(message->GetType(), type.id) << type.name;
        ctl::String text;
        message->Dump(text);
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the dump begins with the row's name.
        EXPECT_EQ(text.rfind(type.name, 0), 0u) << type.name;
    }
}

TEST(ZQKMessageEncoding, LengthsGrowWithTextsAndBlobs) {
    InitSessionRequest init;
    init.PublicKey = Blob(Bytes(148, 0x7F));
    init.Encode();
    // 6 bytes of header, 4 for the providers, 4 for the count and 148 of key make 162. The next
    // line finds the same number, 0xA2, in the frame's own length field.
    EXPECT_EQ(init.size, 162u);
    EXPECT_EQ(Hex("A2 00 00 00"), Bytes(init.data, init.data + 4));
    // The key's count starts at offset 10, behind the header and the providers, and is 148, or
    // 0x94, without the four bytes of the count itself.
    EXPECT_EQ(Hex("94 00 00 00"), Bytes(init.data + 10, init.data + 14));

    OnlineStatusUpdate update;
    update.Count = 2;
    update.Data = Blob(Bytes(36, 1));
    // Two entries of 18 bytes give 36, and 6 + 4 + 4 + 36 is 50. GetSize gives this from the
    // fields, with no Encode before it.
    EXPECT_EQ(update.GetSize(), 50u);

    // The flags of the sign-in confirmation sit behind its four texts.
    AgentLoginConfirmation confirmation;
    confirmation.ChangePassword = true;
    confirmation.PasswordChanged = true;
    confirmation.Encode();
    // All texts are empty here, so the size is the default 57. The last byte, at 56, is the NUL of
    // Departments, which puts the two flags at 54 and 55; a wrong size has to stop the test before
    // they are indexed.
    ASSERT_EQ(confirmation.size, 57u);
    EXPECT_EQ(confirmation.data[54], 1);
    EXPECT_EQ(confirmation.data[55], 1);
}
