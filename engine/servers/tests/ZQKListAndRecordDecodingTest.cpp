/*
 * Checks how roster, wrap-up, call offer, transfer and file frames decode when counts, records or
 * fields are cut short. A frame is written as hex text, often a shared head plus a varied tail,
 * made into bytes by Hex and decoded by DecodedFrom; the checks then read the fields and sometimes
 * the size after encoding again. A list that is not whole is dropped entirely, while an uncovered
 * field keeps its default and those before it stay. The last test sends frames through Dispatch to
 * a registered handler object, which must outlive the calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZQKTestSupport.h"
#include "corvex/servers/zqk/CallMessages.h"
#include "corvex/servers/zqk/ConferenceMessages.h"
#include "corvex/servers/zqk/MailAndFileMessages.h"
#include "corvex/servers/zqk/MediaRecords.h"
#include "corvex/servers/zqk/ZQKCodec.h"
#include "corvex/servers/zqk/ZQKInterface.h"

using namespace qsp;
using namespace zqktest;

// Lists, media records and the other parts of the call and conference
// messages that a short or hostile frame can get wrong. The frames are
// decoded from buffers of exactly their length, so a read past the end is
// caught by the address sanitizer.

namespace {

// The header and fixed fields of a roster (length field 0x66, id 18) and of
// an offered call (id 52), up to their lists and records.
const std::string kRosterHead = "66 00 00 00 12 00  01 00 00 " + G;
// The same for a wrap-up request (id 20): 6 header bytes, a 2-byte conference type and a 16-byte
// id, so the list count starts at offset 24.
const std::string kWrapupHead = "2A 00 00 00 14 00  02 00 " + G;
// These are 50 bytes: the 6-byte header, two 16-byte ids, four 2-byte values and the 4-byte
// request id 42. The record kind therefore lies at offsets 50 and 51, which a test below indexes
// directly.
const std::string kOfferHead = "40 00 00 00 34 00 " + G + " " + Z16 + " 01 00  02 00  03 00  01 00  2A 00 00 00";

// After decoding, a message encodes to exactly the length it reports.
void ExpectConsistent(ZQKMessage& message) {
    // The length is taken before encoding, so the predicted size is set against the bytes really
    // written. A refused list has to count as empty in both places, or the two numbers differ.
    const std::uint32_t size = message.GetSize();
    message.Encode();
    EXPECT_EQ(message.size, size);
}

}  // namespace

TEST(ZQKListDecoding, ARosterTakesEveryWholeEntryInWireOrder) {
    // An entry is two texts, a 16-byte id, a 2-byte role and three flag bytes. The first takes 25
    // bytes and the second 24, so the frame has 78 bytes although its length field says 102; the
    // entries are found by the bytes alone.
    auto roster = DecodedFrom<ConferenceRoster>(Hex(kRosterHead + " 02 00 00 00"
                                                    "  41 00 42 00 " + G + " 01 00  01 00 01"
                                                    "  43 00 00 " + Z16 + " 05 00  00 01 02"));
    EXPECT_TRUE(roster->HoldOnActive);
    EXPECT_EQ(roster->ConferenceID, SampleGuid());
    // This must stop the test on a wrong count, because the two references below dereference the
    // first and second list positions.
    ASSERT_EQ(roster->Participants.Count(), 2u);
    const ParticipantData& first = *roster->Participants.begin();
    const ParticipantData& second = *std::next(roster->Participants.begin());
    EXPECT_EQ(first.FirstName, "A");
    EXPECT_EQ(first.LastName, "B");
    EXPECT_EQ(first.UserID, SampleGuid());
    EXPECT_EQ(first.Role, ZQKConference::eRolePrimaryAgent);
    EXPECT_TRUE(first.CanUseVoice);
    EXPECT_FALSE(first.CanUseVideo);
    EXPECT_TRUE(first.CanUseData);
    EXPECT_EQ(second.FirstName, "C");
    EXPECT_EQ(second.LastName, "");
    EXPECT_EQ(second.Role, ZQKConference::eRoleClient);
    EXPECT_TRUE(second.CanUseVideo);
    EXPECT_FALSE(second.CanUseData) << "a flag is true only for the byte 1";
}

// A list whose count claims more than the frame holds whole is refused: it
// stays empty, the fields before it are kept, and nothing past the frame is
// read or allocated for the missing entries.
TEST(ZQKListDecoding, TruncatedListsAndHugeCountsAreRefused) {
    // One bad frame with the label that is printed when its check fails, since all the cases of a
    // loop share the same expectations.
    struct Truncated {
        const char* what;
        std::string hex;
    };
    // Each row breaks the list at another point: between entries, inside a role, inside the flags,
    // inside a name, or in the count itself. In the first row one entry is complete and still must
    // not appear, because the list is taken whole or not at all.
    const std::vector<Truncated> rosters = {
        {"count two, one entry", kRosterHead + " 02 00 00 00  41 00 42 00 " + G + " 01 00  01 00 01"},
        {"last entry cut inside its role", kRosterHead + " 01 00 00 00  41 00 42 00 " + G + " 01"},
        {"last entry cut inside its flags", kRosterHead + " 01 00 00 00  41 00 42 00 " + G + " 01 00  01 00"},
        {"name without its NUL", kRosterHead + " 01 00 00 00  41 42 43"},
        {"count without entries", kRosterHead + " 05 00 00 00"},
        {"huge count", kRosterHead + " FF FF FF FF  41 00 42 00 " + G + " 01 00  01 00 01"},
        {"count cut short", kRosterHead + " 01 00"},
    };
    for (const Truncated& c : rosters) {
        auto roster = DecodedFrom<ConferenceRoster>(Hex(c.hex));
        EXPECT_EQ(roster->Participants.Count(), 0u) << c.what;
        EXPECT_EQ(roster->ConferenceID, SampleGuid()) << c.what;
        ExpectConsistent(*roster);
        // An empty roster is 6 header bytes, 3 fixed bytes, the 16-byte id and a 4-byte count of
        // zero: 29. A leftover entry would make it longer.
        EXPECT_EQ(roster->size, 29u) << c.what;
    }

    // A status entry is a 4-byte number, a text and a flag byte, so at least 6 bytes. The last
    // count is 0x80000000; multiplied by 6 in 32 bits it wraps to 0, so a length check done that
    // way would let it pass.
    const std::vector<Truncated> wrapups = {
        {"count three, two entries", kWrapupHead + " 03 00 00 00  01 00 00 00 6F 6B 00 01  02 00 00 00 00 00"},
        {"entry without its flag", kWrapupHead + " 01 00 00 00  01 00 00 00 6F 6B 00"},
        {"huge count", kWrapupHead + " 00 00 00 80  01 00 00 00 6F 6B 00 01"},
    };
    for (const Truncated& c : wrapups) {
        auto wrapup = DecodedFrom<ConferenceWrapupRequest>(Hex(c.hex));
        EXPECT_EQ(wrapup->Statuses.Count(), 0u) << c.what;
        EXPECT_EQ(wrapup->ConferenceType, ZQKConference::eCTInternal) << c.what;
        EXPECT_EQ(wrapup->ConferenceID, SampleGuid()) << c.what;
        ExpectConsistent(*wrapup);
    }

    // Here the list sits inside a record: kind 3 brings subject, body, a 4-byte count and the file
    // names. FE FF FF FF is -2 if the count is read as signed, and 7F FF FF FF is the largest
    // positive value, so both ends of the signed range are covered.
    const std::vector<Truncated> mails = {
        {"count two, one name", kOfferHead + " 03 00  61 00 62 00  02 00 00 00  78 00"},
        {"name without its NUL", kOfferHead + " 03 00  61 00 62 00  01 00 00 00  78 78"},
        {"huge count", kOfferHead + " 03 00  61 00 62 00  FF FF FF 7F  78 00"},
        {"negative count", kOfferHead + " 03 00  61 00 62 00  FE FF FF FF"},
        {"frame ends behind the body", kOfferHead + " 03 00  61 00 62 00"},
    };
    for (const Truncated& c : mails) {
        auto offer = DecodedFrom<NewCallNotification>(Hex(c.hex));
        ASSERT_NE(offer->Media, nullptr) << c.what;
        // The cast to a reference throws std::bad_cast if the record is of another class, so a
        // wrongly chosen kind fails the test here. The pointer check above has to come first.
        const auto& mail = dynamic_cast<const EMailData&>(*offer->Media);
        EXPECT_EQ(mail.Subject, "a") << c.what;
        EXPECT_EQ(mail.Body, "b") << c.what;
        // Only the file list is given up; the record itself remains, with the subject and body
        // read before it.
        EXPECT_EQ(mail.Files.Count(), 0u) << c.what;
        ExpectConsistent(*offer);
    }
}

TEST(ZQKListDecoding, AnEMailRecordTakesItsFileNames) {
    auto offer = DecodedFrom<NewCallNotification>(
        Hex(kOfferHead + " 03 00  61 00 62 00  02 00 00 00  78 00  79 79 00"));
    ASSERT_NE(offer->Media, nullptr);
    const auto& mail = dynamic_cast<const EMailData&>(*offer->Media);
    // Copying into a vector compares number, order and contents of the names in one step.
    EXPECT_EQ(std::vector<std::string>(mail.Files.begin(), mail.Files.end()), (std::vector<std::string>{"x", "yy"}));
}

TEST(ZQKRecordDecoding, AKindThatNamesNoRecordLeavesTheOfferWithoutOne) {
    // Kinds 0, 10 and 65535 create no record. The five bytes behind the kind would make a text and
    // more, and must not be taken for fields.
    for (const char* kind : {"00 00", "0A 00", "FF FF"}) {
        auto offer = DecodedFrom<NewCallNotification>(Hex(kOfferHead + " " + kind + "  76 00 01 02 03"));
        EXPECT_EQ(offer->Media, nullptr) << kind;
        EXPECT_EQ(offer->ConferenceID, SampleGuid()) << kind;
        EXPECT_EQ(offer->ConferenceRole, ZQKConference::eRoleContactedAgent) << kind;
        EXPECT_EQ(offer->RequestID, 42u) << kind;

        ctl::String text;
        offer->Dump(text);
        // The expected ending is exactly 16 characters, line break included, so the dump has to
        // stop after the request id with no record behind it.
        EXPECT_EQ(text.substr(text.size() - 16), "RequestID = 42\r\n") << kind;

        // Sent on, it carries no record: kind 0 and nothing behind it.
        offer->Encode();
        // The received frame had 57 bytes, 50 of head, 2 of kind and 5 behind it. Encoding builds
        // the buffer anew from the fields, which leaves 50 + 2 = 52.
        ASSERT_EQ(offer->size, 52u) << kind;
        EXPECT_EQ(offer->data[50], 0);
        EXPECT_EQ(offer->data[51], 0);
    }

    // A frame that ends before the kind has no record either.
    auto cut = DecodedFrom<NewCallNotification>(Hex(kOfferHead + " 03"));
    // One byte of the two-byte kind is present. Its value 03 would mean a mail record if the
    // missing half were taken as zero.
    EXPECT_EQ(cut->Media, nullptr);
    EXPECT_EQ(cut->RequestID, 42u);
}

TEST(ZQKRecordDecoding, RecordFieldsThatTheFrameDoesNotCoverKeepTheirDefaults) {
    // The frame ends inside ProcessingTime.
    auto callback = DecodedFrom<NewCallNotification>(Hex(kOfferHead + " 06 00  35 00 64 00  00 00 00 00 00 00 04"));
    ASSERT_NE(callback->Media, nullptr);
    const auto& phone = dynamic_cast<const PhoneCallbackData&>(*callback->Media);
    EXPECT_EQ(phone.PhoneNumber, "5");
    EXPECT_EQ(phone.Description, "d");
    // Seven bytes are left for this field and the last is 04, so copying just those present would
    // give a non-zero number. The field behind it has no bytes at all and stays 0 too.
    EXPECT_EQ(phone.ProcessingTime, 0.0);
    EXPECT_EQ(phone.NumOfAttempts, 0);

    // A meeting record without the bytes of its scheduler.
    auto meeting = DecodedFrom<NewCallNotification>(Hex(kOfferHead + " 09 00  02 01"));
    ASSERT_NE(meeting->Media, nullptr);
    // Two bytes, 02 01, are present; taken alone they would read as 258, so the 0 shows that a
    // partial number is dropped.
    EXPECT_EQ(dynamic_cast<const MeetingData&>(*meeting->Media).SchedulerID, 0u);

    // A record of a kind without fields is created from the bare kind.
    auto fax = DecodedFrom<NewCallNotification>(Hex(kOfferHead + " 05 00"));
    ASSERT_NE(fax->Media, nullptr);
    EXPECT_EQ(fax->Media->GetType(), FaxData::Kind);
}

TEST(ZQKCallDecoding, ShortFramesKeepTheDefaultsTheirMessagesName) {
    // PerformJoin counts as 1 when the frame is too short to carry it.
    auto join = DecodedFrom<JoinConference>(Hex("2E 00 00 00 2C 00  05 00 00 00 " + G +
                                                " 00  01 00  02 00  03 00  01 00  02 00  03 00  06 00 00 00"));
    // This pins the cut: the frame stops right before PerformJoin, at offset 43, while the length
    // field still gives the full 46. The second frame adds those three bytes, and its flag byte 02
    // counts as false.
    ASSERT_EQ(join->size, 43u);
    EXPECT_TRUE(join->PerformJoin);
    EXPECT_EQ(join->NumOfActiveLines, 0);
    EXPECT_EQ(join->RequestID, 6u);
    auto declined = DecodedFrom<JoinConference>(Hex("2E 00 00 00 2C 00  05 00 00 00 " + G +
                                                    " 00  01 00  02 00  03 00  01 00  02 00  03 00  06 00 00 00"
                                                    "  02  03 00"));
    EXPECT_FALSE(declined->PerformJoin);
    EXPECT_EQ(declined->NumOfActiveLines, 3);

    // A new CallAgentRejected says eReasonNone (100); a received one too
    // short for its reason says 0.
    EXPECT_EQ(CallAgentRejected().Reason, 100);
    EXPECT_EQ(DecodedFrom<CallAgentRejected>(Hex("1E 00 00 00 09 00  04"))->Reason, 0);
    EXPECT_EQ(DecodedFrom<CallAgentRejected>(Hex("1E 00 00 00 09 00  04 00"))->Reason, 4);

    auto transfer = DecodedFrom<TransferCallRequest>(Hex("2C 00 00 00 43 00  09 00 00 00 " + G + " 01"));
    // The length field says 44, but the frame ends after the first byte of the two-byte Target.
    // The lone 01 is ignored and ClientID, which follows, stays zero.
    ASSERT_EQ(transfer->size, 27u);
    EXPECT_EQ(transfer->AgentID, SampleGuid());
    EXPECT_EQ(transfer->Target, 0);
    EXPECT_EQ(transfer->ClientID, ctl::GlobalUniqueId{});

    auto accept = DecodedFrom<AcceptCall>(Hex("1B 00 00 00 01 00 " + G));
    EXPECT_EQ(accept->ConferenceID, SampleGuid());
    EXPECT_FALSE(accept->Accept);
    EXPECT_EQ(accept->RequestID, 0u);
}

TEST(ZQKFileDecoding, APieceOfAFileRunsToTheEndOfTheFrame) {
    auto piece = DecodedFrom<TransmitFile>(
        Hex("1B 00 00 00 44 00  01 00 00 00  66 00  0A 00 00 00  04 00 00 00  AA BB CC DD EE"));
    // The piece carries no count of its own. The fields up to CurrentPosition take 20 of the 25
    // bytes present, and the remaining 5 are the piece, although the length field says 27.
    EXPECT_EQ(piece->FileName, "f");
    EXPECT_EQ(piece->FileSize, 10u);
    EXPECT_EQ(piece->CurrentPosition, 4u);
    EXPECT_EQ(BytesOf(piece->Piece), Hex("AA BB CC DD EE"));

    auto cut = DecodedFrom<TransmitFile>(Hex("1B 00 00 00 44 00  01 00 00 00  66 00  0A 00"));
    // Only 0A 00 of the four size bytes arrived, so the result is 0 and not 10, and nothing is
    // left over for the piece.
    EXPECT_EQ(cut->FileSize, 0u);
    EXPECT_EQ(cut->Piece.size, 0u);
}

namespace {

// Stands in for the application side: it registers itself on construction and unregisters on
// destruction, so frames reach it just while a test holds it. Each handler returns the id of its
// own message class, which lets the caller of Dispatch see which one ran.
class ListeningInterface : public ZQKInterface {
public:
    ListeningInterface() { RegisterInterface(this); }
    ~ListeningInterface() override { UnregisterInterface(); }

    int OnConferenceRoster(ZQKConnection&, std::unique_ptr<ConferenceRoster> message) override {
        // The handler owns the message, which is destroyed on return, so the count is copied out
        // for the test to read later.
        rosterSize = message->Participants.Count();
        return ConferenceRoster::Id;
    }
    int OnTransferToMailBox(ZQKConnection&, std::unique_ptr<TransferToMailBox>) override {
        return TransferToMailBox::Id;
    }
    int OnTransmitFile(ZQKConnection&, std::unique_ptr<TransmitFile>) override { return TransmitFile::Id; }
    int SendRaw(ZQKConnection&, const ZQKMessage& message) override { return static_cast<int>(message.size); }

    std::size_t rosterSize = 0;
};

// Takes raw bytes the way a received frame goes: appended to a plain message, its header
// deciphered, then dispatched. The order matters, and the message is given away in the last step,
// so frame is empty afterwards.
int DispatchFrame(ZQKConnection& connection, const Bytes& bytes) {
    auto frame = std::make_unique<ZQKMessage>();
    frame->Append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    DecipherHeader(*frame, nullptr);
    return Dispatch(connection, std::move(frame));
}

}  // namespace

TEST(ZQKListDecoding, ReceivedFramesReachTheHandlerOfTheirClass) {
    // Has to exist before the first dispatch, because its constructor does the registering.
    ListeningInterface handlers;
    ZQKConnection connection;
    // Ids 68 and 69 reach their own handlers, whose slots stand the other way round.
    EXPECT_EQ(DispatchFrame(connection, Hex("13 00 00 00 44 00  00 00 00 00  00  00 00 00 00  00 00 00 00")),
              TransmitFile::Id);
    EXPECT_EQ(DispatchFrame(connection, Hex("1C 00 00 00 45 00  00 00 00 00 " + Z16 + " 00  00")),
              TransferToMailBox::Id);

    const Bytes roster = Hex("36 00 00 00 12 00  00 00 00 " + G + " 01 00 00 00  41 00 42 00 " + G +
                             " 01 00  01 00 01");
    // 29 bytes up to and including the count plus one entry of 25 make 54, the 0x36 in the length
    // field, so this frame is consistent in itself.
    ASSERT_EQ(roster.size(), 0x36u);
    EXPECT_EQ(DispatchFrame(connection, roster), ConferenceRoster::Id);
    // The handler saw one participant, so the list was decoded before the handler was called.
    EXPECT_EQ(handlers.rosterSize, 1u);
}
