/*
 * Pins down the text form of the call, conference, mail and file messages. Each table row fills a
 * message and gives the full text expected from it, and GoogleTest runs the rows through the
 * ZQKMessageText suite. The text starts with the message's type name, followed as a rule by one
 * indented "name = value" line per field, with CR LF at the line ends. Labels, indents and the
 * wording for values without a name differ between messages, and the rows hold those differences
 * fast, so a printer can't be brought into line with another without changing its rows.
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

// The text of a new NewCallNotification up to its record.
const std::string kOfferText =
    "NewCallNotification\r\n  ConferenceID = " + Z + "\r\n  CallerID = " + Z +
    "\r\n  ApplicationType = eATNone\r\n  ConferenceRole = eRoleNone\r\n"
    "  ConferenceType = Unknown conference type\r\n  IsTransfered = false\r\n  IsSecondLineCall = false\r\n"
    "  RequestID = 0\r\n";

// Makes a row for a NewCallNotification that carries a record of kind R. No other field is set, so
// kOfferText fits in front of each record and a row has to spell out just the record's own lines.
// An empty recordText says that the record prints nothing, as with PhoneData.
template <class R, class Setup>
TextCase OfferedText(std::string name, Setup setup, const std::string& recordText) {
    // The lambda takes its own copy of setup, because the finished case is kept in a table and
    // used after this function has returned. The record is created when the lambda runs, which
    // gives each message a record of its own.
    return Text<NewCallNotification>(std::move(name),
                                     [setup](NewCallNotification& m) {
                                         auto record = std::make_unique<R>();
                                         setup(*record);
                                         m.Media = std::move(record);
                                     },
                                     kOfferText + recordText);
}

// Takes no ID, so UserID keeps its starting value and shows as the null ID Z in the expected
// roster lines.
ParticipantData Participant(const char* first, const char* last, std::uint16_t role, bool voice, bool video,
                            bool data) {
    ParticipantData p;
    p.FirstName = first;
    p.LastName = last;
    p.Role = role;
    p.CanUseVoice = voice;
    p.CanUseVideo = video;
    p.CanUseData = data;
    return p;
}

// Most messages have a known value and an unknown one among their rows, since the fallback is
// where the printers differ. For a reason without a name, AcceptCallRejected and
// ContactAgentRejected stop right behind "Reason = " with no line end, while HoldOnRejected prints
// "Unknown reason" and TransferCallRejected "Unknown Reason", with a capital R. AcceptCallRejected
// also indents its reason by three spaces and not two.
std::vector<TextCase> CallCases() {
    return {
        Text<NewCallNotification>("NewCallWithoutARecordEndsAfterTheRequest", [](auto&) {}, kOfferText),
        Text<NewCallNotification>(
            "NewCallUnknownValues",
            [](auto& m) {
                // With ConferenceID left null, the two ID lines differ, which shows that each
                // label is printed with its own field.
                m.CallerID = SampleGuid();
                // 3, 6 and 7 have no name in their fields, and each line has its own fallback:
                // "Unknown", "Unknown role" and "Unknown conference type". JoinConference gets the
                // same three numbers in a row below and prints "Unknown application type" for the
                // first.
                m.ApplicationType = 3;
                m.ConferenceRole = 6;
                m.ConferenceType = 7;
                m.IsSecondLineCall = true;
                // The number is printed as signed: 0x80000000 has just the top bit set, which
                // reads as -2147483648. Printed as unsigned it would be 2147483648 and the row
                // would fail.
                m.RequestID = 0x80000000;
            },
            "NewCallNotification\r\n  ConferenceID = " + Z + "\r\n  CallerID = " + GT +
                "\r\n  ApplicationType = Unknown\r\n  ConferenceRole = Unknown role\r\n"
                "  ConferenceType = Unknown conference type\r\n  IsTransfered = false\r\n  IsSecondLineCall = true\r\n"
                "  RequestID = -2147483648\r\n"),
        Text<NewCallNotification>("NewCallKnownValues",
                                  [](auto& m) {
                                      m.ApplicationType = ZQKConference::eATCommunicationCenter;
                                      m.ConferenceRole = ZQKConference::eRoleClient;
                                      // A conference type of 0 has no name in this message, so a
                                      // new one prints "Unknown conference type", as kOfferText
                                      // shows. A named type has to be set before the line shows a
                                      // name. For the same 0, JoinConference prints "eNone" and
                                      // ConferenceWrapupRequest "eCTNone".
                                      m.ConferenceType = ZQKConference::eCTPhoneCallback;
                                  },
                                  "NewCallNotification\r\n  ConferenceID = " + Z + "\r\n  CallerID = " + Z +
                                      "\r\n  ApplicationType = eATCommunicationCenter\r\n"
                                      "  ConferenceRole = eRoleClient\r\n"
                                      "  ConferenceType = eCTPhoneCallback\r\n  IsTransfered = false\r\n"
                                      "  IsSecondLineCall = false\r\n  RequestID = 0\r\n"),
        OfferedText<VoiceOverIPData>("VoiceOverIPRecord", [](auto& r) { r.Description = "v"; },
                                     "  VoiceOverIP\r\n  Description = v\r\n"),
        OfferedText<PhoneData>("PhoneRecordAddsNothing", [](auto&) {}, ""),
        OfferedText<EMailData>("EMailRecord",
                               [](auto& r) {
                                   r.Subject = "a";
                                   r.Body = "b";
                                   // NumOfAttachments is no field set here; the 2 follows from the
                                   // entries in Files. The names come one to a line, indented by
                                   // four spaces under "Files:", in the order they were added.
                                   r.Files.Add("x");
                                   r.Files.Add("yy");
                               },
                               "  EMail\r\n  Subject = a\r\n  Body = b\r\n  NumOfAttachments = 2\r\n  Files:\r\n"
                               "    x\r\n    yy\r\n"),
        OfferedText<PhoneCallbackData>("PhoneCallbackRecord",
                                       [](auto& r) {
                                           r.PhoneNumber = "555";
                                           r.Description = "d";
                                           // The whole part counts days from 30 December 1899, and
                                           // the fraction is the part of the day: 0.588298611
                                           // times 86400 is 50829 seconds, or 14 h 7 min 9 s. The
                                           // literal is a tiny bit off the full second, so a
                                           // conversion that merely cuts off fractions may print
                                           // 08. The text puts the month first and has slashes in
                                           // the time too. The row behind this one leaves the
                                           // value at 0, which prints as the first day of the
                                           // count, 12/30/1899 00/00/00.
                                           r.ProcessingTime = 46086.58829861111;  // 5 March 2026 14:07:09
                                           r.NumOfAttempts = 2;
                                       },
                                       "  PhoneCallback\r\n  PhoneNumber = 555\r\n  Description = d\r\n"
                                       "  ProcessingTime = 03/05/2026 14/07/09\r\n  NumOfAttempts = 2\r\n"),
        OfferedText<PhoneCallbackData>("PhoneCallbackRecordWithoutADate", [](auto&) {},
                                       "  PhoneCallback\r\n  PhoneNumber = \r\n  Description = \r\n"
                                       "  ProcessingTime = 12/30/1899 00/00/00\r\n  NumOfAttempts = 0\r\n"),
        OfferedText<CallerData>("CallerRecord",
                                [](auto& r) {
                                    // CallerData and MeetingData indent their fields by four
                                    // spaces under the record's name, while VoiceOverIP, EMail and
                                    // PhoneCallback keep theirs at two, level with the name.
                                    r.Name = "n";
                                    r.Group = "g";
                                    r.Description = "d";
                                },
                                "  CallerData\r\n    Name = n\r\n    Group = g\r\n    Description = d\r\n"),
        OfferedText<MeetingData>("MeetingRecord",
                                 [](auto& r) {
                                     // Printed in decimal. 258 is the 0x0102 that goes out as 02
                                     // 01 00 00 in the encoding test.
                                     r.SchedulerID = 258;
                                     r.Description = "m";
                                 },
                                 "  MeetingData\r\n    SchedulerID = 258\r\n    Description = m\r\n"),
        Text<AcceptCall>("AcceptCall",
                         [](auto& m) {
                             m.ConferenceID = SampleGuid();
                             // The label for this field is "AcceptCall", the same as the message's
                             // name on the first line, and not "Accept".
                             m.Accept = true;
                             m.RequestID = 5;
                         },
                         "AcceptCall\r\n  ConferenceID = " + GT + "\r\n  AcceptCall = true\r\n  RequestID = 5\r\n"),
        Text<AcceptCallRejected>("AcceptCallRejectedIndentsItsReason", [](auto& m) { m.Reason = 1; },
                                 "AcceptCallRejected\r\n   Reason = eClientLeftConference\r\n"),
        Text<AcceptCallRejected>("AcceptCallRejectedUnknownReasonEndsAtTheLabel", [](auto& m) { m.Reason = 2; },
                                 "AcceptCallRejected\r\n   Reason = "),
        Text<CallAgentRequest>("CallAgentRequest",
                               [](auto& m) {
                                   // AgentID is not set and still gets its line with the null ID,
                                   // since fields are printed whether or not they hold a value.
                                   m.GroupID = 3;
                                   m.Message = "hi";
                               },
                               "CallAgentRequest\r\n  GroupID = 3\r\n  AgentID = " + Z + "\r\n  Message = hi\r\n"),
        Text<CallAgentRejected>("CallAgentRejectedStartsAsReasonNone", [](auto&) {},
                                "CallAgentRejected\r\n  Reason = eReasonNone\r\n  AgentID = " + Z +
                                    "\r\n  GroupID = 0\r\n  Name = \r\n  Message = \r\n"),
        Text<CallAgentRejected>("CallAgentRejectedUnknownReasonHasNoLineEnd",
                                [](auto& m) {
                                    // 8 has no name here, and its fallback has no line end, so the
                                    // AgentID line goes on right behind "Unknown Reason" with its
                                    // two spaces of indent. The row above leaves Reason at its
                                    // start, which is 100 in the encoding and prints as
                                    // "eReasonNone" with a line end.
                                    m.Reason = 8;
                                    // CalledName is printed under the label "Name".
                                    // TransferToMailBox does the same with its AgentName, while
                                    // MissedCallMessage prints AgentName under its full name.
                                    m.CalledName = "Al";
                                },
                                "CallAgentRejected\r\n  Reason = Unknown Reason  AgentID = " + Z +
                                    "\r\n  GroupID = 0\r\n  Name = Al\r\n  Message = \r\n"),
        Text<ContactAgentRequest>("ContactAgentRequest", [](auto& m) { m.ContactCenterGroupID = 4; },
                                  "ContactAgentRequest\r\n  AgentID = " + Z + "\r\n  ContactCenterGroupID = 4\r\n"),
        Text<ContactAgentRejected>("ContactAgentRejected", [](auto& m) { m.Reason = 3; },
                                   "ContactAgentRejected\r\n  Reason = eCanNotContactYourself\r\n"),
        Text<ContactAgentRejected>("ContactAgentRejectedUnknownReasonEndsAtTheLabel", [](auto& m) { m.Reason = 6; },
                                   "ContactAgentRejected\r\n  Reason = "),
        Text<MissedCallMessage>("MissedCallMessage",
                                [](auto& m) {
                                    m.LeaveMessage = true;
                                    m.AgentName = "Bo";
                                    // A named type prints its enumerator. The row below sets 3,
                                    // which has no name, and expects "Invalid message type", after
                                    // which the line ends and Subject and Message follow as usual.
                                    m.MessageType = MissedCallMessage::eMTMissedCallOutOfOffice;
                                    m.Subject = "s";
                                    m.Message = "m";
                                },
                                "MissedCallMessage\r\n  LeaveMessage = true\r\n  AgentID = " + Z +
                                    "\r\n  GroupID = 0\r\n  AgentName = Bo\r\n"
                                    "  MessageType = eMTMissedCallOutOfOffice\r\n"
                                    "  Subject = s\r\n  Message = m\r\n"),
        Text<MissedCallMessage>("MissedCallMessageInvalidType", [](auto& m) { m.MessageType = 3; },
                                "MissedCallMessage\r\n  LeaveMessage = false\r\n  AgentID = " + Z +
                                    "\r\n  GroupID = 0\r\n  AgentName = \r\n  MessageType = Invalid message type\r\n"
                                    "  Subject = \r\n  Message = \r\n"),
        Text<HangUpRequest>("HangUpRequest", [](auto&) {}, "HangUpRequest\r\n"),
        Text<SwitchCallRequest>("SwitchCallRequest", [](auto&) {}, "SwitchCallRequest\r\n"),
        Text<HoldOnRejected>("HoldOnRejected", [](auto& m) { m.Reason = 5; },
                             "HoldOnRejected\r\n  Reason = eConferenceIsOnWait\r\n"),
        Text<HoldOnRejected>("HoldOnRejectedUnknownReason", [](auto& m) { m.Reason = 6; },
                             "HoldOnRejected\r\n  Reason = Unknown reason\r\n"),
        Text<SwitchCallRejected>("SwitchCallRejected", [](auto& m) { m.Reason = 1; },
                                 "SwitchCallRejected\r\n  Reason = eNoConferenceOnWait\r\n"),
        Text<ReturnToClientRejected>("ReturnToClientRejectedUnknownReason",
                                     [](auto& m) {
                                         // Reason numbers have a meaning per message: 3 prints a
                                         // name in ContactAgentRejected but is unknown here and in
                                         // TransferCallRejected. A shared table of names for the
                                         // rejections would break these rows.
                                         m.Reason = 3;
                                         m.ConferenceID = SampleGuid();
                                     },
                                     "ReturnToClientRejected\r\n  Reason = Unknown reason\r\n  ConferenceID = " + GT +
                                         "\r\n"),
        Text<TimeoutExpired>("TimeoutExpiredHasAnEmptyLineBehindItsReason", [](auto& m) { m.Reason = 2; },
                             "TimeoutExpired\r\n  Reason = eCreateConferenceRequestNotAnswered\r\n\r\n"
                             "  ConferenceID = " + Z + "\r\n"),
        Text<TimeoutExpired>("TimeoutExpiredUnknownReason", [](auto& m) { m.Reason = 5; },
                             "TimeoutExpired\r\n  Reason = Unknown Reason\r\n\r\n  ConferenceID = " + Z + "\r\n"),
        Text<TransferCallRequest>("TransferCallRequestPrintsInItsOwnOrder",
                                  [](auto& m) {
                                      // The text gives AgentID, ClientID, ContactCenterGroupID and
                                      // Target, while the bytes go out as group, AgentID, Target
                                      // and ClientID. Printing is thus independent of the encoding
                                      // order, and a change to one must not be carried over to the
                                      // other.
                                      m.AgentID = SampleGuid();
                                      m.ContactCenterGroupID = 9;
                                      // Target prints as a plain word and not as its enumerator:
                                      // "agent" here, "domain group" for 2 in the next row. The
                                      // row after that sets 7 and gets "none", so a number without
                                      // a meaning reads like a request that has no target.
                                      m.Target = TransferCallRequest::eTargetAgent;
                                  },
                                  "TransferCallRequest\r\n  AgentID = " + GT + "\r\n  ClientID = " + Z +
                                      "\r\n  ContactCenterGroupID = 9\r\n  Target = agent\r\n"),
        Text<TransferCallRequest>("TransferCallRequestGroupTarget", [](auto& m) { m.Target = 2; },
                                  "TransferCallRequest\r\n  AgentID = " + Z + "\r\n  ClientID = " + Z +
                                      "\r\n  ContactCenterGroupID = 0\r\n  Target = domain group\r\n"),
        Text<TransferCallRequest>("TransferCallRequestNoTarget", [](auto& m) { m.Target = 7; },
                                  "TransferCallRequest\r\n  AgentID = " + Z + "\r\n  ClientID = " + Z +
                                      "\r\n  ContactCenterGroupID = 0\r\n  Target = none\r\n"),
        Text<TransferCallRejected>("TransferCallRejectedReasonThreeIsUnknown", [](auto& m) { m.Reason = 3; },
                                   "TransferCallRejected\r\n  Reason = Unknown Reason\r\n"),
        Text<TransferCallRejected>("TransferCallRejected", [](auto& m) { m.Reason = 7; },
                                   "TransferCallRejected\r\n  Reason = eReasonClientLeftConference\r\n"),
        Text<TransferToMailBox>("TransferToMailBox",
                                [](auto& m) {
                                    // AgentID stays null between the group and the name, so the
                                    // expected text shows all four fields in their order, with the
                                    // name under the label "Name".
                                    m.GroupID = 1;
                                    m.AgentName = "a";
                                    m.Message = "b";
                                },
                                "TransferToMailBox\r\n  GroupID = 1\r\n  AgentID = " + Z +
                                    "\r\n  Name = a\r\n  Message = b\r\n"),
    };
}

// The first row prints a JoinConference that nothing was set on, where PerformJoin is already
// true. Unknown reasons have three outcomes in this table: JoinConferenceRejected leaves the value
// empty but ends the line, InviteInConferenceRejected stops at the label, and LeaveConference and
// JoinMeetingRejected print "Unknown reason".
std::vector<TextCase> ConferenceCases() {
    return {
        Text<JoinConference>("JoinConferenceNew", [](auto&) {},
                             "JoinConference\r\n  GCCID = 0\r\n  ConferenceID = " + Z +
                                 "\r\n  MediaHostIPAddress = \r\n  TunnelPort = 0\r\n  MediaControlChannelPort = 0\r\n"
                                 "  MediaControlChannelPortTunnel = 0\r\n  ApplicationType = eATNone\r\n"
                                 "  Conference Role = eRoleNone\r\n  ConferenceType = eNone\r\n  RequestID = 0\r\n"
                                 "  PerformJoin = true\r\n  NumOfActiveLines = 0\r\n"),
        Text<JoinConference>("JoinConferenceUnknownValues",
                             [](auto& m) {
                                 m.GCCID = 5;
                                 m.MediaHostIPAddress = "10.0.0.1";
                                 // Ports are printed in decimal. The two control channel ports are
                                 // not set and print as 0, so a port without a value looks the
                                 // same as port 0.
                                 m.TunnelPort = 443;
                                 m.ApplicationType = 3;
                                 // The label of this line is "Conference Role", with a space,
                                 // unlike "ConferenceRole" in NewCallNotification. 6 has no name
                                 // and prints as "Unknown role" in both messages.
                                 m.ConferenceRole = 6;
                                 m.ConferenceType = 7;
                                 // A new message has true here, so false has to be set for the row
                                 // to show that the line follows the field.
                                 m.PerformJoin = false;
                                 m.NumOfActiveLines = 2;
                             },
                             "JoinConference\r\n  GCCID = 5\r\n  ConferenceID = " + Z +
                                 "\r\n  MediaHostIPAddress = 10.0.0.1\r\n  TunnelPort = 443\r\n"
                                 "  MediaControlChannelPort = 0\r\n  MediaControlChannelPortTunnel = 0\r\n"
                                 "  ApplicationType = Unknown application type\r\n  Conference Role = Unknown role\r\n"
                                 "  ConferenceType = Unknown conference type\r\n  RequestID = 0\r\n"
                                 "  PerformJoin = false\r\n  NumOfActiveLines = 2\r\n"),
        Text<InConferenceConfirmation>("InConferenceConfirmation",
                                       [](auto& m) {
                                           m.RequestID = 7;
                                           // Just the middle flag is set, so the text fails if its
                                           // value is printed under the voice or data label.
                                           m.CanUseVideo = true;
                                       },
                                       "InConferenceConfirmation\r\n  ConferenceID = " + Z +
                                           "\r\n  RequestID = 7\r\n  CanUseVoice = false\r\n  CanUseVideo = true\r\n"
                                           "  CanUseData = false\r\n"),
        Text<JoinConferenceRejected>("JoinConferenceRejected", [](auto& m) { m.Reason = 1; },
                                     "JoinConferenceRejected\r\n  ConferenceID = " + Z +
                                         "\r\n  RequestID = 0\r\n  Reason = eCanNotConnectToMediaServer\r\n"),
        Text<JoinConferenceRejected>("JoinConferenceRejectedUnknownReasonIsEmpty", [](auto& m) { m.Reason = 2; },
                                     "JoinConferenceRejected\r\n  ConferenceID = " + Z +
                                         "\r\n  RequestID = 0\r\n  Reason = \r\n"),
        Text<LeaveConference>("LeaveConference",
                              [](auto& m) {
                                  // 9 still has a name, "eConferenceOnWait", while the next row
                                  // sets 10 and gets "Unknown reason". The two rows together fix
                                  // the point where the names end.
                                  m.Reason = 9;
                                  m.RequestID = 4;
                              },
                              "LeaveConference\r\n  ConferenceID = " + Z +
                                  "\r\n  Reason = eConferenceOnWait\r\n  RequestID = 4\r\n"),
        Text<LeaveConference>("LeaveConferenceUnknownReason", [](auto& m) { m.Reason = 10; },
                              "LeaveConference\r\n  ConferenceID = " + Z +
                                  "\r\n  Reason = Unknown reason\r\n  RequestID = 0\r\n"),
        Text<LeftConferenceConfirmation>("LeftConferenceConfirmation", [](auto& m) { m.RequestID = 3; },
                                         "LeftConferenceConfirmation\r\n  ConferenceID = " + Z +
                                             "\r\n  RequestID = 3\r\n"),
        Text<ConferenceRoster>("ConferenceRosterOneLinePerMember",
                               [](auto& m) {
                                   // Sets the one flag that the roster row in the encoding test
                                   // leaves false, so its label and value are checked here on
                                   // their own.
                                   m.IsConferenceOnWait = true;
                                   m.ConferenceID = SampleGuid();
                                   // An entry is a single line: first name, last name, ID, role
                                   // and then the three flags with their labels, separated by
                                   // commas. The number of entries is not printed, although it
                                   // goes out in the encoding. Role 1 prints as
                                   // "eRolePrimaryAgent".
                                   m.Participants.Add(Participant("Ann", "Lee", 1, true, false, true));
                                   // An empty first name leaves nothing in front of its comma, so
                                   // the line starts with two spaces and ", X". The comma has to
                                   // stay, or the last name would read as the first. Role 9 prints
                                   // as "eError".
                                   m.Participants.Add(Participant("", "X", 9, false, true, false));
                               },
                               "ConferenceRoster\r\n  HoldOnActive = false\r\n  IsConferenceOnWait = true\r\n"
                               "  IsConferenceInTransfer = false\r\n  ConferenceID = " + GT + "\r\n"
                               "  Ann, Lee, " + Z + ", eRolePrimaryAgent, voice = true, video = false, data = true\r\n"
                               "  , X, " + Z + ", eError, voice = false, video = true, data = false\r\n"),
        Text<ConferenceWrapupRequest>("ConferenceWrapupRequest",
                                      [](auto& m) {
                                          // This message has its own wording for types: 0 prints
                                          // as "eCTNone" and 7 as "Unknown Conference Type", with
                                          // capitals, as the two rows below show.
                                          m.ConferenceType = ZQKConference::eCTEMail;
                                          ConferenceWrapupStatusRec status;
                                          // A status prints on one line that puts the text and the
                                          // flag behind the ID: "StatusID = 3, Done, true". With
                                          // no status in the list there is no such line and the
                                          // text ends after ConferenceID, as the next row expects.
                                          status.StatusID = 3;
                                          status.StatusText = "Done";
                                          status.StatusFlag = true;
                                          m.Statuses.Add(status);
                                      },
                                      "ConferenceWrapupRequest\r\n  ConferenceType = eCTEMail\r\n  ConferenceID = " +
                                          Z + "\r\n  StatusID = 3, Done, true\r\n"),
        Text<ConferenceWrapupRequest>("ConferenceWrapupRequestTypeNone", [](auto&) {},
                                      "ConferenceWrapupRequest\r\n  ConferenceType = eCTNone\r\n  ConferenceID = " + Z +
                                          "\r\n"),
        Text<ConferenceWrapupRequest>("ConferenceWrapupRequestUnknownType", [](auto& m) { m.ConferenceType = 7; },
                                      "ConferenceWrapupRequest\r\n  ConferenceType = Unknown Conference Type\r\n"
                                      "  ConferenceID = " + Z + "\r\n"),
        Text<ConferenceWrapupConfirmation>("ConferenceWrapupConfirmation",
                                           [](auto& m) {
                                               // StatusID is printed as the bare number; the
                                               // confirmation carries no text for it, unlike the
                                               // entries in the request.
                                               m.StatusID = 3;
                                               m.Subject = "s";
                                               m.Notes = "n";
                                           },
                                           "ConferenceWrapupConfirmation\r\n  StatusID = 3\r\n  Subject = s\r\n"
                                           "  Notes = n\r\n"),
        Text<InviteInConferenceRequest>("InviteInConferenceRequest", [](auto& m) { m.ContactCenterGroupID = 2; },
                                        "InviteInConferenceRequest\r\n  AgentID = " + Z +
                                            "\r\n  ContactCenterGroupID = 2\r\n"),
        Text<InviteInConferenceConfirmation>("InviteInConferenceConfirmation",
                                             [](auto& m) { m.AgentID = SampleGuid(); },
                                             "InviteInConferenceConfirmation\r\n  AgentID = " + GT + "\r\n"),
        Text<InviteInConferenceRejected>("InviteInConferenceRejected", [](auto& m) { m.Reason = 8; },
                                         "InviteInConferenceRejected\r\n  AgentID = " + Z +
                                             "\r\n  Reason = eInvitedAgentDidNotJoin\r\n"),
        Text<InviteInConferenceRejected>("InviteInConferenceRejectedUnknownReasonEndsAtTheLabel",
                                         [](auto& m) { m.Reason = 9; },
                                         "InviteInConferenceRejected\r\n  AgentID = " + Z + "\r\n  Reason = "),
        Text<JoinMeetingInvitation>("JoinMeetingInvitation",
                                    [](auto& m) {
                                        // SchedulerID is in decimal here as well, and both strings
                                        // are printed as they are, without quotes around them.
                                        m.SchedulerID = 12;
                                        m.ChairmanName = "Chair";
                                        m.Description = "Weekly";
                                    },
                                    "JoinMeetingInvitation\r\n  MeetingID = " + Z +
                                        "\r\n  SchedulerID = 12\r\n  ChairmanName = Chair\r\n"
                                        "  Description = Weekly\r\n"),
        Text<JoinMeetingRequest>("JoinMeetingRequest", [](auto& m) { m.SchedulerID = 1; },
                                 "JoinMeetingRequest\r\n  MeetingID = " + Z + "\r\n  SchedulerID = 1\r\n"),
        Text<JoinMeetingRejected>("JoinMeetingRejected", [](auto& m) { m.Reason = 4; },
                                  "JoinMeetingRejected\r\n  Reason = eNotInvitedInMeeting\r\n"),
        Text<JoinMeetingRejected>("JoinMeetingRejectedUnknownReason", [](auto& m) { m.Reason = 6; },
                                  "JoinMeetingRejected\r\n  Reason = Unknown reason\r\n"),
        Text<StartMeetingRequest>("StartMeetingRequest", [](auto& m) { m.SchedulerID = 2; },
                                  "StartMeetingRequest\r\n  ChairmanID = " + Z + "\r\n  SchedulerID = 2\r\n"),
        Text<StartMeetingRejected>("StartMeetingRejected", [](auto& m) { m.Reason = 4; },
                                   "StartMeetingRejected\r\n  Reason = eMeetingAlreadyStarted\r\n"),
        Text<CancelMeetingInvitation>("CancelMeetingInvitation", [](auto& m) { m.SchedulerID = 77; },
                                      "CancelMeetingInvitation\r\n  SchedulerID = 77\r\n"),
    };
}

// PhoneLineIsBusy stands for the messages without fields, whose text is the name and a line end.
// The texts of the other field-free messages in the encoding test's mail table have no row here.
std::vector<TextCase> MailAndFileCases() {
    return {
        Text<EMailResponse>("EMailResponse",
                            [](auto& m) {
                                // Subject and Body are printed with the same two labels as in the
                                // EMail record, but without the attachment lines, as this message
                                // has no files.
                                m.Subject = "s";
                                m.Body = "b";
                            },
                            "EMailResponse\r\n  Subject = s\r\n  Body = b\r\n"),
        Text<PhoneLineIsBusy>("PhoneLineIsBusy", [](auto&) {}, "PhoneLineIsBusy\r\n"),
        Text<RetransmitFileRequest>("RetransmitFileRequest", [](auto& m) { m.TransmitID = 6; },
                                    "RetransmitFileRequest\r\n  TransmitID = 6\r\n"),
        Text<TransmitFile>("TransmitFileHidesItsBytes",
                           [](auto& m) {
                               m.TransferID = 1;
                               m.FileName = "f.txt";
                               m.FileSize = 10;
                               m.CurrentPosition = 4;
                               // The bytes are set so that the row can show their absence: neither
                               // the data nor its length appears in the text, which ends after
                               // CurrentPosition. With an empty Piece the row would look the same
                               // even if the printer did write the data.
                               m.Piece = Blob({1, 2, 3});
                           },
                           "TransmitFile\r\n  TransferID = 1\r\n  FileName = f.txt\r\n  FileSize = 10\r\n"
                           "  CurrentPosition = 4\r\n"),
    };
}

}  // namespace

// The encoding test uses the same prefix, but with another suite, so the full test names stay
// distinct. The function names repeat as well, and the unnamed namespace keeps the two sets apart
// at link time. The tables are built when GoogleTest is initialised, by which time kOfferText is
// ready.
INSTANTIATE_TEST_SUITE_P(CallMessages, ZQKMessageText, testing::ValuesIn(CallCases()), TextCaseName);
// A row added to one of the tables becomes a test without further registration; a new table would
// need a line of its own here.
INSTANTIATE_TEST_SUITE_P(ConferenceMessages, ZQKMessageText, testing::ValuesIn(ConferenceCases()), TextCaseName);
// TextCaseName gives each test its name. GoogleTest rejects duplicates within one instantiation,
// so two rows of a table can't share a name.
INSTANTIATE_TEST_SUITE_P(MailAndFileMessages, ZQKMessageText, testing::ValuesIn(MailAndFileCases()),
                         TextCaseName);
