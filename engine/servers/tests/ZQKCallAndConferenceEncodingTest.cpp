/*
 * Checks the exact bytes that call, conference, mail and file messages encode to, and the lengths
 * they report. Three functions build tables that pair a way to fill a message with the hex it must
 * give, and GoogleTest feeds them to the ZQKMessageEncoding suite. In that hex a four-byte total
 * length comes first, header included, then a two-byte message type, then the fields, with the low
 * byte of each number first and a zero byte behind each string. Two plain tests at the end check
 * sizes, list growth and constructors directly. Changing the order or width of a field breaks the
 * matching rows.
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

using namespace qsp;
using namespace zqktest;

namespace {

// The fixed fields of the offered calls below; hex of bytes 6 to 49.
void Offer(NewCallNotification& m) {
    // CallerID and IsSecondLineCall keep their starting values, so kOffer has sixteen zero bytes
    // behind the conference ID and a 00 behind the transfer flag. A value changed here must be
    // changed in kOffer as well, because Offered uses both for the same message.
    m.ConferenceID = SampleGuid();
    m.ApplicationType = ZQKConference::eATContactCenter;
    m.ConferenceRole = ZQKConference::eRolePrimaryAgent;
    m.ConferenceType = ZQKConference::eCTClientAgent;
    m.IsTransfered = true;
    m.RequestID = 42;
}
// From the left: ConferenceID, CallerID, three two-byte values of 1 for application type, role and
// conference type, one byte each for IsTransfered and IsSecondLineCall, and RequestID 42 as 2A 00
// 00 00. That makes 16 + 16 + 6 + 2 + 4 = 44 bytes behind the six-byte header. The record's
// two-byte media type comes next, at byte 50.
const std::string kOffer = G + " " + Z16 + " 01 00  01 00  01 00  01 00  2A 00 00 00";

// An offered call carrying a record of kind R in the state `setup` gives it.
template <class R, class Setup>
EncodingCase Offered(std::string name, Setup setup, const std::string& lengthHex, const std::string& recordHex) {
    // lengthHex is just the low byte of the length; the upper three are fixed at 00 below, so an
    // offered message must stay under 256 bytes. With a record that has no fields the length is 6
    // + 44 + 2 = 52, or 34 in hex. A Description of "v" adds two bytes and gives 36. The 34 behind
    // the length is the message type and is the same number by chance.
    return Case<NewCallNotification>(
        std::move(name),
        [setup](NewCallNotification& m) {
            Offer(m);
            // The record is made inside the lambda so that each call gets a fresh one. A captured
            // unique_ptr would also make the closure move-only, while a copy of setup does not.
            // setup has to run before the move, since record is null afterwards.
            auto record = std::make_unique<R>();
            setup(*record);
            m.Media = std::move(record);
        },
        lengthHex + " 00 00 00 34 00 " + kOffer + " " + recordHex);
}

// One roster entry encodes as both names with their zero bytes, 16 bytes of UserID, two of Role
// and one for each flag in the order voice, video, data. That is 21 bytes plus the names, so "A"
// and "B" give 25.
ParticipantData Participant(const char* first, const char* last, const ctl::GlobalUniqueId& id, std::uint16_t role,
                            bool voice, bool video, bool data) {
    ParticipantData p;
    p.FirstName = first;
    p.LastName = last;
    p.UserID = id;
    p.Role = role;
    p.CanUseVoice = voice;
    p.CanUseVideo = video;
    p.CanUseData = data;
    return p;
}

// One wrap-up entry encodes as a four-byte ID, the text with its zero byte and a one-byte flag. An
// empty text still costs its zero byte, so the smallest entry has six bytes.
ConferenceWrapupStatusRec Status(std::uint32_t id, const char* text, bool flag) {
    ConferenceWrapupStatusRec status;
    status.StatusID = id;
    status.StatusText = text;
    status.StatusFlag = flag;
    return status;
}

// A Default row gives the bytes of a message that nothing has been set on, and the row behind it,
// where there is one, sets fields to show which bytes they drive. A NewCallNotification without
// Media still ends in a media type of 0, so it is 52 bytes long, the same as with a PhoneData
// record, whose type is 2. Requests without fields, such as HangUpRequest, are the six header
// bytes alone.
std::vector<EncodingCase> CallCases() {
    return {
        Default<NewCallNotification>("34 00 00 00 34 00 " + Z16 + " " + Z16 +
                                     " 00 00  00 00  00 00  00 00  00 00 00 00  00 00"),
        Offered<VoiceOverIPData>("NewCallVoiceOverIP", [](auto& r) { r.Description = "v"; }, "36",
                                 "01 00  76 00"),
        Offered<PhoneData>("NewCallPhone", [](auto&) {}, "34", "02 00"),
        Offered<EMailData>("NewCallEMail",
                           [](auto& r) {
                               // Behind the two strings comes a four-byte count of the files, then
                               // each name with its zero byte. The record is 2 + 2 + 4 + 2 + 3 =
                               // 13 bytes, which on top of 52 makes 65, or 41 in hex.
                               r.Subject = "a";
                               r.Body = "b";
                               r.Files.Add("x");
                               r.Files.Add("yy");
                           },
                           "41", "03 00  61 00  62 00  02 00 00 00  78 00  79 79 00"),
        Offered<FaxOverIPData>("NewCallFaxOverIP", [](auto&) {}, "34", "04 00"),
        Offered<FaxData>("NewCallFax", [](auto&) {}, "34", "05 00"),
        Offered<PhoneCallbackData>("NewCallPhoneCallback",
                                   [](auto& r) {
                                       r.PhoneNumber = "5";
                                       r.Description = "d";
                                       // 2.5 is exact as a double, 4004000000000000 in hex, and
                                       // goes out low byte first, so the row ends it in 04 40.
                                       // NumOfAttempts follows in two bytes. The record is 2 + 2 +
                                       // 8 + 2 = 14 bytes and the message 66, or 42 in hex.
                                       r.ProcessingTime = 2.5;
                                       r.NumOfAttempts = 3;
                                   },
                                   "42", "06 00  35 00  64 00  00 00 00 00 00 00 04 40  03 00"),
        Offered<VoiceOverIPCallbackData>("NewCallVoiceOverIPCallback", [](auto&) {}, "34", "07 00"),
        Offered<CallerData>("NewCallCaller",
                            [](auto& r) {
                                r.Name = "n";
                                r.Group = "g";
                                r.Description = "d";
                            },
                            "3A", "08 00  6E 00  67 00  64 00"),
        Offered<MeetingData>("NewCallMeeting",
                             [](auto& r) {
                                 // Two different nonzero bytes make the byte order visible: 0x0102
                                 // goes out as 02 01 00 00. The field takes four bytes although
                                 // the value fits in two.
                                 r.SchedulerID = 0x0102;
                                 r.Description = "m";
                             },
                             "3A", "09 00  02 01 00 00  6D 00"),

        Default<AcceptCall>("1B 00 00 00 01 00 " + Z16 + " 00  00 00 00 00"),
        Case<AcceptCall>("AcceptCallSet",
                         [](auto& m) {
                             m.ConferenceID = SampleGuid();
                             m.Accept = true;
                             // Four different bytes give each position its own mark, so a swapped
                             // or shifted byte can't go unnoticed. The number starts right behind
                             // the single byte of Accept, without padding.
                             m.RequestID = 0x01020304;
                         },
                         "1B 00 00 00 01 00 " + G + " 01  04 03 02 01"),
        Default<AcceptCallRejected>("08 00 00 00 02 00  00 00"),
        Case<AcceptCallRejected>("AcceptCallRejectedSet", [](auto& m) { m.Reason = 1; }, "08 00 00 00 02 00  01 00"),
        Default<CallAgentRequest>("1B 00 00 00 0A 00  00 00 00 00 " + Z16 + " 00"),
        Case<CallAgentRequest>("CallAgentRequestSet",
                               [](auto& m) {
                                   m.GroupID = 7;
                                   m.AgentID = SampleGuid();
                                   // No count stands in front of the text; its end is the zero
                                   // byte. The fixed part is 6 + 4 + 16 = 26 bytes, so an empty
                                   // Message gives 27 and "hi" gives 29, or 1D.
                                   m.Message = "hi";
                               },
                               "1D 00 00 00 0A 00  07 00 00 00 " + G + " 68 69 00"),
        Default<CallAgentRejected>("1E 00 00 00 09 00  64 00 " + Z16 + " 00 00 00 00  00  00"),
        Case<CallAgentRejected>("CallAgentRejectedSet",
                                [](auto& m) {
                                    // A new CallAgentRejected starts with Reason 100, seen as 64
                                    // 00 in its Default row, while the other rejections in these
                                    // tables start at 0. Setting 4 here shows that the two bytes
                                    // follow the field.
                                    m.Reason = 4;
                                    m.AgentID = SampleGuid();
                                    m.GroupID = 2;
                                    m.CalledName = "ann";
                                    m.Message = "m";
                                },
                                "22 00 00 00 09 00  04 00 " + G + " 02 00 00 00  61 6E 6E 00  6D 00"),
        Default<ContactAgentRequest>("1A 00 00 00 16 00 " + Z16 + " 00 00 00 00"),
        Case<ContactAgentRequest>("ContactAgentRequestSet",
                                  [](auto& m) {
                                      m.AgentID = SampleGuid();
                                      m.ContactCenterGroupID = 0x11;
                                  },
                                  "1A 00 00 00 16 00 " + G + " 11 00 00 00"),
        Default<ContactAgentRejected>("08 00 00 00 15 00  00 00"),
        Case<ContactAgentRejected>("ContactAgentRejectedSet", [](auto& m) { m.Reason = 5; },
                                   "08 00 00 00 15 00  05 00"),
        Default<MissedCallMessage>("20 00 00 00 33 00  00 " + Z16 + " 00 00 00 00  00  00 00  00  00"),
        Case<MissedCallMessage>("MissedCallMessageSet",
                                [](auto& m) {
                                    m.LeaveMessage = true;
                                    m.AgentID = SampleGuid();
                                    m.GroupID = 3;
                                    m.AgentName = "Bo";
                                    // MessageType sits between two strings, so its offset moves
                                    // with AgentName: it starts at byte 28 when the name is empty
                                    // and at byte 30 with "Bo". A reader has to walk the name to
                                    // its zero byte before it can find the type.
                                    m.MessageType = MissedCallMessage::eMTMissedCallNoAnswer;
                                    m.Subject = "s";
                                    m.Message = "msg";
                                },
                                "26 00 00 00 33 00  01 " + G + " 03 00 00 00  42 6F 00  05 00  73 00  6D 73 67 00"),
        Default<HangUpRequest>("06 00 00 00 22 00"),
        Default<HoldOnRequest>("06 00 00 00 24 00"),
        Default<ReturnToClientRequest>("06 00 00 00 3C 00"),
        Default<SwitchCallRequest>("06 00 00 00 40 00"),
        Default<HoldOnRejected>("08 00 00 00 23 00  00 00"),
        Case<HoldOnRejected>("HoldOnRejectedSet", [](auto& m) { m.Reason = 3; }, "08 00 00 00 23 00  03 00"),
        Default<SwitchCallRejected>("08 00 00 00 3F 00  00 00"),
        Case<SwitchCallRejected>("SwitchCallRejectedSet", [](auto& m) { m.Reason = 1; }, "08 00 00 00 3F 00  01 00"),
        Default<ReturnToClientRejected>("18 00 00 00 3B 00  00 00 " + Z16),
        Case<ReturnToClientRejected>("ReturnToClientRejectedSet",
                                     [](auto& m) {
                                         // Reason goes out before ConferenceID here and in
                                         // TimeoutExpired, while LeaveConference puts the ID
                                         // first. The order belongs to each message and can't be
                                         // taken over from a similar one.
                                         m.Reason = 2;
                                         m.ConferenceID = SampleGuid();
                                     },
                                     "18 00 00 00 3B 00  02 00 " + G),
        Default<TimeoutExpired>("18 00 00 00 41 00  00 00 " + Z16),
        Case<TimeoutExpired>("TimeoutExpiredSet",
                             [](auto& m) {
                                 m.Reason = 4;
                                 m.ConferenceID = SampleGuid();
                             },
                             "18 00 00 00 41 00  04 00 " + G),
        Default<TransferCallRequest>("2C 00 00 00 43 00  00 00 00 00 " + Z16 + " 00 00 " + Z16),
        Case<TransferCallRequest>("TransferCallRequestSet",
                                  [](auto& m) {
                                      // AgentID is left null, and its sixteen zero bytes show its
                                      // place between the group and Target, with ClientID at the
                                      // very end. If the encoder exchanged the two IDs, G would
                                      // move forward and the row would fail, though the length
                                      // would still be 44.
                                      m.ContactCenterGroupID = 9;
                                      m.Target = TransferCallRequest::eTargetGroup;
                                      m.ClientID = SampleGuid();
                                  },
                                  "2C 00 00 00 43 00  09 00 00 00 " + Z16 + " 02 00 " + G),
        Default<TransferCallRejected>("08 00 00 00 42 00  00 00"),
        Case<TransferCallRejected>("TransferCallRejectedSet", [](auto& m) { m.Reason = 9; },
                                   "08 00 00 00 42 00  09 00"),
        Default<TransferToMailBox>("1C 00 00 00 45 00  00 00 00 00 " + Z16 + " 00  00"),
        Case<TransferToMailBox>("TransferToMailBoxSet",
                                [](auto& m) {
                                    m.GroupID = 1;
                                    m.AgentID = SampleGuid();
                                    m.AgentName = "a";
                                    m.Message = "b";
                                },
                                "1E 00 00 00 45 00  01 00 00 00 " + G + " 61 00  62 00"),
    };
}

// Lists go out as a four-byte count and then the entries, so an empty list is four zero bytes.
// Flags take one byte each whether set or not. Messages made of numbers and IDs alone have the
// same length in both of their rows, while strings and lists make the second row longer. The last
// row sends 0xFFFFFFFF to show that all four bytes of SchedulerID arrive.
std::vector<EncodingCase> ConferenceCases() {
    return {
        Default<JoinConference>("2E 00 00 00 2C 00  00 00 00 00 " + Z16 +
                                " 00  00 00  00 00  00 00  00 00  00 00  00 00  00 00 00 00  01  00 00"),
        Case<JoinConference>("JoinConferenceSet",
                             [](auto& m) {
                                 m.GCCID = 5;
                                 m.ConferenceID = SampleGuid();
                                 // The empty address of a new message takes one byte, which gives
                                 // a length of 46. "1.2" adds three and gives 49, or 31 in hex,
                                 // and moves all the fields behind it by three.
                                 m.MediaHostIPAddress = "1.2";
                                 m.TunnelPort = 443;
                                 // 0x1F90 goes out as 90 1F, low byte first, as 443 above does as
                                 // BB 01. The next port, 0x50, fits in one byte and still takes
                                 // two, as 50 00.
                                 m.MediaControlChannelPort = 0x1F90;
                                 m.MediaControlChannelPortTunnel = 0x50;
                                 m.ApplicationType = ZQKConference::eATCommunicationCenter;
                                 m.ConferenceRole = ZQKConference::eRoleInvitedAgent;
                                 m.ConferenceType = ZQKConference::eCTMeeting;
                                 m.RequestID = 6;
                                 // PerformJoin is true in a new message, seen as the 01 near the
                                 // end of the Default row. Clearing it here shows that the byte
                                 // follows the field and is no constant.
                                 m.PerformJoin = false;
                                 m.NumOfActiveLines = 2;
                             },
                             "31 00 00 00 2C 00  05 00 00 00 " + G +
                                 " 31 2E 32 00  BB 01  90 1F  50 00  02 00  03 00  04 00  06 00 00 00  00  02 00"),
        Default<InConferenceConfirmation>("1D 00 00 00 28 00 " + Z16 + " 00 00 00 00  00 00 00"),
        Case<InConferenceConfirmation>("InConferenceConfirmationSet",
                                       [](auto& m) {
                                           m.ConferenceID = SampleGuid();
                                           m.RequestID = 7;
                                           // CanUseVideo keeps its false between two flags that
                                           // are set, so the row ends in 01 00 01. If video
                                           // changed places with either neighbour, the pattern
                                           // would break.
                                           m.CanUseVoice = true;
                                           m.CanUseData = true;
                                       },
                                       "1D 00 00 00 28 00 " + G + " 07 00 00 00  01 00 01"),
        Default<JoinConferenceRejected>("1C 00 00 00 2D 00 " + Z16 + " 00 00 00 00  00 00"),
        Case<JoinConferenceRejected>("JoinConferenceRejectedSet",
                                     [](auto& m) {
                                         m.ConferenceID = SampleGuid();
                                         m.RequestID = 9;
                                         m.Reason = JoinConferenceRejected::eCanNotConnectToMediaServer;
                                     },
                                     "1C 00 00 00 2D 00 " + G + " 09 00 00 00  01 00"),
        Default<LeaveConference>("1C 00 00 00 31 00 " + Z16 + " 00 00  00 00 00 00"),
        Case<LeaveConference>("LeaveConferenceSet",
                              [](auto& m) {
                                  m.ConferenceID = SampleGuid();
                                  // Reason comes before RequestID here, while
                                  // JoinConferenceRejected has them the other way round. Both
                                  // messages are 28 bytes long, so the length can't reveal a
                                  // mix-up and just the bytes behind the ID do.
                                  m.Reason = 9;
                                  m.RequestID = 0x10;
                              },
                              "1C 00 00 00 31 00 " + G + " 09 00  10 00 00 00"),
        Default<LeftConferenceConfirmation>("1A 00 00 00 32 00 " + Z16 + " 00 00 00 00"),
        Case<LeftConferenceConfirmation>("LeftConferenceConfirmationSet",
                                         [](auto& m) {
                                             m.ConferenceID = SampleGuid();
                                             m.RequestID = 3;
                                         },
                                         "1A 00 00 00 32 00 " + G + " 03 00 00 00"),
        Default<ConferenceRoster>("1D 00 00 00 12 00  00 00 00 " + Z16 + " 00 00 00 00"),
        Case<ConferenceRoster>("ConferenceRosterOfThree",
                               [](auto& m) {
                                   // The three flags stand in front of ConferenceID.
                                   // IsConferenceOnWait is the middle one and stays false, which
                                   // gives 01 00 01.
                                   m.HoldOnActive = true;
                                   m.IsConferenceInTransfer = true;
                                   m.ConferenceID = SampleGuid();
                                   // The entries take 25, 25 and 23 bytes on top of the 29 of an
                                   // empty roster, which makes 102, or 66 in hex. "Cy" with an
                                   // empty last name is as long as "A" with "B", since both have
                                   // two characters and two zero bytes. The third entry shows that
                                   // empty names and a null ID, given as {}, still take their full
                                   // place, so the entries stay readable one after another.
                                   m.Participants.Add(Participant("A", "B", SampleGuid(), 1, true, false, true));
                                   m.Participants.Add(Participant("Cy", "", {}, 5, false, true, false));
                                   m.Participants.Add(Participant("", "", {}, 9, false, false, false));
                               },
                               "66 00 00 00 12 00  01 00 01 " + G + " 03 00 00 00"
                               "  41 00 42 00 " + G + " 01 00  01 00 01"
                               "  43 79 00 00 " + Z16 + " 05 00  00 01 00"
                               "  00 00 " + Z16 + " 09 00  00 00 00"),
        Default<ConferenceWrapupRequest>("1C 00 00 00 14 00  00 00 " + Z16 + " 00 00 00 00"),
        Case<ConferenceWrapupRequest>("ConferenceWrapupRequestOfTwo",
                                      [](auto& m) {
                                          m.ConferenceType = ZQKConference::eCTInternal;
                                          m.ConferenceID = SampleGuid();
                                          // The first entry takes 4 + 3 + 1 = 8 bytes and the
                                          // second, with its empty text, 4 + 1 + 1 = 6. With the
                                          // 28 bytes of an empty request that is 42, or 2A in hex.
                                          m.Statuses.Add(Status(1, "ok", true));
                                          m.Statuses.Add(Status(2, "", false));
                                      },
                                      "2A 00 00 00 14 00  02 00 " + G +
                                          " 02 00 00 00  01 00 00 00 6F 6B 00 01  02 00 00 00 00 00"),
        Default<ConferenceWrapupConfirmation>("0C 00 00 00 13 00  00 00 00 00  00  00"),
        Case<ConferenceWrapupConfirmation>("ConferenceWrapupConfirmationSet",
                                           [](auto& m) {
                                               // The two strings follow StatusID directly, each
                                               // ended by its own zero byte, so the 12 bytes of the
                                               // empty message grow by one for each letter to 14.
                                               m.StatusID = 4;
                                               m.Subject = "s";
                                               m.Notes = "n";
                                           },
                                           "0E 00 00 00 13 00  04 00 00 00  73 00  6E 00"),
        Default<InviteInConferenceRequest>("1A 00 00 00 2B 00 " + Z16 + " 00 00 00 00"),
        Case<InviteInConferenceRequest>("InviteInConferenceRequestSet",
                                        [](auto& m) {
                                            m.AgentID = SampleGuid();
                                            m.ContactCenterGroupID = 8;
                                        },
                                        "1A 00 00 00 2B 00 " + G + " 08 00 00 00"),
        Default<InviteInConferenceConfirmation>("16 00 00 00 29 00 " + Z16),
        Case<InviteInConferenceConfirmation>("InviteInConferenceConfirmationSet",
                                             [](auto& m) { m.AgentID = SampleGuid(); },
                                             "16 00 00 00 29 00 " + G),
        Default<InviteInConferenceRejected>("18 00 00 00 2A 00 " + Z16 + " 00 00"),
        Case<InviteInConferenceRejected>("InviteInConferenceRejectedSet",
                                         [](auto& m) {
                                             m.AgentID = SampleGuid();
                                             m.Reason = 8;
                                         },
                                         "18 00 00 00 2A 00 " + G + " 08 00"),
        Default<JoinMeetingInvitation>("1C 00 00 00 2E 00 " + Z16 + " 00 00 00 00  00  00"),
        Case<JoinMeetingInvitation>("JoinMeetingInvitationSet",
                                    [](auto& m) {
                                        m.MeetingID = SampleGuid();
                                        // 0x63 is also the code of the letter c, so 63 appears
                                        // twice in the row: first as the low byte of SchedulerID,
                                        // then as the whole of ChairmanName.
                                        m.SchedulerID = 0x63;
                                        m.ChairmanName = "c";
                                        m.Description = "d";
                                    },
                                    "1E 00 00 00 2E 00 " + G + " 63 00 00 00  63 00  64 00"),
        Default<JoinMeetingRequest>("1A 00 00 00 30 00 " + Z16 + " 00 00 00 00"),
        Case<JoinMeetingRequest>("JoinMeetingRequestSet",
                                 [](auto& m) {
                                     m.MeetingID = SampleGuid();
                                     m.SchedulerID = 1;
                                 },
                                 "1A 00 00 00 30 00 " + G + " 01 00 00 00"),
        Default<JoinMeetingRejected>("08 00 00 00 2F 00  00 00"),
        Case<JoinMeetingRejected>("JoinMeetingRejectedSet", [](auto& m) { m.Reason = 5; }, "08 00 00 00 2F 00  05 00"),
        Default<StartMeetingRequest>("1A 00 00 00 3E 00 " + Z16 + " 00 00 00 00"),
        Case<StartMeetingRequest>("StartMeetingRequestSet",
                                  [](auto& m) {
                                      m.ChairmanID = SampleGuid();
                                      m.SchedulerID = 2;
                                  },
                                  "1A 00 00 00 3E 00 " + G + " 02 00 00 00"),
        Default<StartMeetingRejected>("08 00 00 00 3D 00  00 00"),
        Case<StartMeetingRejected>("StartMeetingRejectedSet", [](auto& m) { m.Reason = 4; },
                                   "08 00 00 00 3D 00  04 00"),
        Default<CancelMeetingInvitation>("0A 00 00 00 0B 00  00 00 00 00"),
        Case<CancelMeetingInvitation>("CancelMeetingInvitationSet", [](auto& m) { m.SchedulerID = 0xFFFFFFFF; },
                                      "0A 00 00 00 0B 00  FF FF FF FF"),
    };
}

// DiscardMessage, FaxResponse, PhoneCallbackResponse and PhoneLineIsBusy have no fields, so they
// are told apart by the message type alone, behind a length of 6.
std::vector<EncodingCase> MailAndFileCases() {
    return {
        Default<EMailResponse>("08 00 00 00 20 00  00  00"),
        Case<EMailResponse>("EMailResponseSet",
                            [](auto& m) {
                                m.Subject = "s";
                                m.Body = "b";
                            },
                            "0A 00 00 00 20 00  73 00  62 00"),
        Default<DiscardMessage>("06 00 00 00 17 00"),
        Default<FaxResponse>("06 00 00 00 21 00"),
        Default<PhoneCallbackResponse>("06 00 00 00 36 00"),
        Default<PhoneLineIsBusy>("06 00 00 00 37 00"),
        Default<RetransmitFileRequest>("0A 00 00 00 3A 00  00 00 00 00"),
        Case<RetransmitFileRequest>("RetransmitFileRequestSet", [](auto& m) { m.TransmitID = 0x1234; },
                                    "0A 00 00 00 3A 00  34 12 00 00"),
        Default<TransmitFile>("13 00 00 00 44 00  00 00 00 00  00  00 00 00 00  00 00 00 00"),
        Case<TransmitFile>("TransmitFileWithAPiece",
                           [](auto& m) {
                               m.TransferID = 1;
                               m.FileName = "f.txt";
                               m.FileSize = 10;
                               // FileSize and CurrentPosition go out as they were set and are not
                               // worked out from Piece, which holds three bytes here against a
                               // FileSize of 10.
                               m.CurrentPosition = 4;
                               // Piece is the last field and has no count in front of it, so its
                               // length follows from the total: 27 bytes less the 24 before it
                               // leaves 3. A field added behind Piece would take away the means to
                               // tell where it ends. An empty Piece adds nothing, which gives the
                               // 19 bytes of the Default row.
                               m.Piece = Blob({0xAA, 0xBB, 0xCC});
                           },
                           "1B 00 00 00 44 00  01 00 00 00  66 2E 74 78 74 00  0A 00 00 00  04 00 00 00  AA BB CC"),
    };
}

}  // namespace

// GoogleTest evaluates CallCases() in InitGoogleTest, after the strings at namespace scope such as
// kOffer have been built. It wants test names that are unique within an instantiation and made of
// letters, digits and underscores, so new rows need names that fit.
INSTANTIATE_TEST_SUITE_P(CallMessages, ZQKMessageEncoding, testing::ValuesIn(CallCases()), EncodingCaseName);
// The first argument becomes a prefix of the test names, which is what lets one suite be
// instantiated several times and lets a filter pick a single table.
INSTANTIATE_TEST_SUITE_P(ConferenceMessages, ZQKMessageEncoding, testing::ValuesIn(ConferenceCases()),
                         EncodingCaseName);
INSTANTIATE_TEST_SUITE_P(MailAndFileMessages, ZQKMessageEncoding, testing::ValuesIn(MailAndFileCases()),
                         EncodingCaseName);

// Works out lengths by hand instead of through the tables. GetSize is called on messages that have
// not been encoded, so it has to count the current fields and can't lean on an earlier Encode.
TEST(ZQKCallAndConferenceSizes, LengthsGrowWithTheirListsAndRecords) {
    NewCallNotification mail;
    auto record = std::make_unique<EMailData>();
    record->Subject = "a";
    record->Body = "b";
    mail.Media = std::move(record);
    // 52 for the message, two for each one-letter string and four for the count of files, which is
    // there even when no file is: 52 + 2 + 2 + 4 = 60.
    EXPECT_EQ(mail.GetSize(), 60u);

    EMailData files;
    files.Subject = "a";
    files.Body = "b";
    files.Files.Add("x");
    files.Files.Add("yy");
    // A record counts its own fields and leaves out the two-byte media type, which
    // NewCallNotification counts. The same record therefore gives 13 here and 65 as part of the
    // whole message in the table.
    EXPECT_EQ(files.GetSize(), 13u);

    // A record without fields adds nothing behind MediaType.
    NewCallNotification phone;
    phone.Media = std::make_unique<PhoneData>();
    EXPECT_EQ(phone.GetSize(), 52u);

    // The roster's length at the front counts every entry.
    ConferenceRoster roster;
    EXPECT_EQ(roster.GetSize(), 29u);
    // The entry adds 2 + 2 + 16 + 2 + 3 = 25 bytes to the 29 of the empty roster, so 54, or 36 in
    // hex, must stand in the first four bytes.
    roster.Participants.Add(Participant("A", "B", {}, 0, false, false, false));
    roster.Encode();
    // ASSERT ends the test on a wrong size, so the next line doesn't read from a buffer whose
    // length is in doubt.
    ASSERT_EQ(roster.size, 54u);
    EXPECT_EQ(Bytes(roster.data, roster.data + 4), Hex("36 00 00 00"));

    JoinConference join;
    join.Encode();
    ASSERT_EQ(join.size, 46u);
    // Offset 43 is 6 + 4 + 16 + 1 + 12 + 4: header, GCCID, ConferenceID, the empty address, six
    // two-byte values and RequestID. It holds just while MediaHostIPAddress is empty.
    EXPECT_EQ(join.data[43], 1) << "PerformJoin";

    AcceptCall accept;
    accept.Accept = true;
    // The flag takes its byte whether true or false, so the size is the same 27 as for a new
    // message.
    EXPECT_EQ(accept.GetSize(), 27u);
}

// Both constructors take the conference first and the request second. The other fields must keep
// their starting values, which show as three false flags in the confirmation and a zero reason in
// the rejection.
TEST(ZQKCallAndConferenceSizes, TheAnswersToAJoinCarryItsConferenceAndRequest) {
    InConferenceConfirmation confirmation(SampleGuid(), 7);
    confirmation.Encode();
    EXPECT_EQ(BytesOf(confirmation), Hex("1D 00 00 00 28 00 " + G + " 07 00 00 00  00 00 00"));

    JoinConferenceRejected rejected(SampleGuid(), 9);
    // Checked before Encode, so a wrong starting reason is reported by itself and not just as a
    // difference in the bytes.
    EXPECT_EQ(rejected.Reason, JoinConferenceRejected::eReasonNone);
    rejected.Encode();
    EXPECT_EQ(BytesOf(rejected), Hex("1C 00 00 00 2D 00 " + G + " 09 00 00 00  00 00"));
}
