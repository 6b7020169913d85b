/*
 * Checks the readable text that session and status messages write about themselves. A table pairs
 * a small setup function with the exact text expected; for each row the parameterised test builds
 * a new message, applies the setup, dumps it into a string that already holds something and
 * compares the whole result. Fields the setup leaves alone appear with their defaults, so the rows
 * also pin those. A separate test covers the base message class, whose dump writes nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ZQKTestSupport.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "corvex/servers/zqk/StatusMessages.h"

using namespace qsp;
using namespace zqktest;

namespace {


// Spacing and line ends count, since the comparison is exact. Flags = 5 sets bits 0 and 2 and
// turns the first and third lines true; 0xFFFFFFFA has low bits 1010, so the second and fourth are
// true and the high bits change nothing. Values without a name differ by message:
// AgentLoginRejected prints "Undefined reason" and ends the line, while AgentLogoffConfirmation
// and QueueStatus stop right after the label, without a line end.
std::vector<TextCase> Cases() {
    return {
        Text<InitSessionRequest>("InitSessionRequest", [](auto& m) { m.ProvidersSupported = 3; },
                                 "InitSessionRequest\r\n   Providers Supported = 3\r\n   PublicKey received.\r\n"),
        Text<InitSessionResponse>("InitSessionResponse", [](auto& m) { m.SessionKey = Blob({1}); },
                                  "InitSessionResponse\r\n  SessionKey received.\r\n"),
        Text<AgentLoginRequest>("AgentLoginRequestHidesItsBlobs",
                                [](auto& m) {
                                    m.UserName = "ann";
                                    // Filled so that the row can prove the blob stays out of the
                                    // text: the expected lines go from UserName straight to
                                    // ContactCenterName.
                                    m.PasswordSignature = Blob({1});
                                    m.ContactCenterName = "cc";
                                    // The text prints Data1 to Data3 as numbers, giving
                                    // 04030201-0605-0807, whereas the wire bytes run 01 02 03 04
                                    // 05 06 07 08. The last eight bytes read the same in both
                                    // forms.
                                    m.TicketID = SampleGuid();
                                    m.Version = "1.0.0043.0";
                                    // PasswordVerified keeps its default, so the two flags differ
                                    // and printing one under the other's label would fail.
                                    m.ChangePassword = true;
                                },
                                "AgentLoginRequest\r\n  UserName = ann\r\n  ContactCenterName = cc\r\n  TicketID = " +
                                    GT + "\r\n  Version = 1.0.0043.0\r\n  ChangePassword = true\r\n"
                                         "  PasswordVerified = false\r\n"),
        Text<AgentLoginConfirmation>(
            "AgentLoginConfirmation",
            [](auto& m) {
                // With all 32 bits set the id must print as -1, which pins the signed reading of
                // this field.
                m.SiteID = 0xFFFFFFFF;
                // ContactCenterMember stays false, so a dump that mixed up the two membership
                // flags would fail.
                m.CommunicationCenterMember = true;
                // The group description is left empty to show that an empty string still gets its
                // label, the trailing blank and a line end.
                m.ContactCenterGroupName = "g";
                // The markup must come out as it is, without escaping.
                m.Departments = "<DEP.COUNT>0</DEP.COUNT>";
            },
            "AgentLoginConfirmation\r\n  SiteID = -1\r\n  AgentID = " + Z +
                "\r\n  ContactCenterMember = false\r\n  CommunicationCenterMember = true\r\n"
                "  ContactCenterGroupName = g\r\n  ContactCenterGroupDescription = \r\n"
                "  AgentCanAcceptConference = false\r\n  ChangePassword = false\r\n  PasswordChanged = false\r\n"
                "  Departments = <DEP.COUNT>0</DEP.COUNT>\r\n"),
        Text<AgentLoginRejected>("AgentLoginRejectedNamesItsReason", [](auto& m) { m.Reason = 9; },
                                 "AgentLoginRejected\r\n  Reason = eCanNotVerifyTicket\r\n"),
        Text<AgentLoginRejected>("AgentLoginRejectedUndefinedReason", [](auto& m) { m.Reason = 13; },
                                 "AgentLoginRejected\r\n  Reason = Undefined reason\r\n"),
        Text<AgentLogoffConfirmation>("AgentLogoffConfirmationUnknownReasonEndsAtTheLabel",
                                      [](auto& m) { m.Reason = 7; }, "AgentLogoffConfirmation\r\n  Reason = "),
        Text<Disconnect>("Disconnect", [](auto& m) { m.Reason = 3; },
                         "Disconnect\r\n  Reason = eNoAgentsInConference\r\n"),
        Text<DisconnectAgent>("DisconnectAgent", [](auto& m) { m.AgentID = SampleGuid(); },
                              "DisconnectAgent\r\n  AgentID = " + GT + "\r\n"),
        Text<ClientRegistrationRequest>(
            "ClientRegistrationRequest",
            [](auto& m) {
                m.UserName = "u";
                m.ContactCenterID = 4;
                // Differs from ContactCenterID so that swapped ids would show. TicketID stays
                // unset and prints as the all-zero GUID.
                m.ContactCenterGroupID = 5;
                m.Description = "help";
                m.Version = "2";
            },
            "ClientRegistrationRequest\r\n  UserName = u\r\n  ContactCenterID = 4\r\n  ContactCenterGroupID = 5\r\n"
            "  TicketID = " + Z + "\r\n  Description = help\r\n  Version = 2\r\n"),
        Text<ClientRegistrationConfirmation>(
            "ClientRegistrationConfirmation", [](auto& m) { m.LastName = "Lee"; },
            "ClientRegistrationConfirmation\r\n  ClientID = " + Z +
                "\r\n  FirstName = \r\n  LastName = Lee\r\n  MiddleName = \r\n  ContactCenterGroupName = \r\n"
                "  Description = \r\n"),
        Text<ClientRegistrationRejected>("ClientRegistrationRejected", [](auto& m) { m.Reason = 11; },
                                         "ClientRegistrationRejected\r\n  Reason = eLogCanNotVerifyTicket\r\n"),
        Text<DispatcherLogoffRequest>("BareHeader", [](auto&) {}, "DispatcherLogoffRequest\r\n"),
        Text<ChangeStatusRequest>("ChangeStatusRequestPrintsEachFlag", [](auto& m) { m.Flags = 5; },
                                  "ChangeStatusRequest\r\n  AvaliableForContactCenter = true\r\n"
                                  "  AvaliableForCommCenter = false\r\n  AwayForContactCenter = true\r\n"
                                  "  AwayForCommCenter = false\r\n"),
        Text<ChangeStatusConfirmation>("ChangeStatusConfirmation", [](auto& m) { m.Flags = 0xFFFFFFFA; },
                                       "ChangeStatusConfirmation\r\n  AvaliableForContactCenter = false\r\n"
                                       "  AvaliableForCommCenter = true\r\n  AwayForContactCenter = false\r\n"
                                       "  AwayForCommCenter = true\r\n"),
        Text<ChangeStatusRejected>("ChangeStatusRejectedReasonTwoIsAnInvalidRequestToo",
                                   [](auto& m) { m.Reason = 2; },
                                   "ChangeStatusRejected\r\n  Reason = eInvalidRequest\r\n"),
        Text<OnlineStatusUpdate>("OnlineStatusUpdate",
                                 [](auto& m) {
                                     m.Count = 2;
                                     // 36 zero bytes, of which the text gives the length alone.
                                     // Count is set separately and is printed as stored, not
                                     // worked out from the data.
                                     m.Data = Blob(Bytes(36));
                                 },
                                 "OnlineStatusUpdate\r\n  Count     = 2\r\n  Data Size = 36\r\n"),
        Text<UserDataUpdateRequest>(
            "UserDataUpdateRequest", [](auto& m) { m.City = "Oslo"; },
            "UserDataUpdateRequest\r\n  UserID = = " + Z +
                "\r\n  FirstName = \r\n  LastName = \r\n  Address = \r\n  City = Oslo\r\n  State = \r\n"
                "  Zip = \r\n  Country = \r\n  HomePhone = \r\n  BusinessPhone = \r\n  CellPhone = \r\n"
                "  FaxNumber = \r\n  EMail = \r\n  TimeZone = -480\r\n  AnswerTime = 10\r\n  BusySignalMsg = \r\n"
                "  NoAnswerMsg = \r\n  NotInOfficeMsg = \r\n  AfterHoursMsg = \r\n"),
        Text<UserDataUpdateResponse>("UserDataUpdateResponse", [](auto& m) { m.IsSuccess = true; },
                                     "UserDataUpdateResponse\r\n  IsSuccess = true\r\n"),
        Text<QueueStatus>("QueueStatus",
                          [](auto& m) {
                              // Must print as a positive number; read as a signed 16-bit value it
                              // would come out as -1.
                              m.PositionInQueue = 65535;
                              m.EstimatedWaitTime = 30;
                              // A known type prints as its enumerator's name. The next row uses 4,
                              // for which nothing follows the label.
                              m.QueueType = QueueStatus::eDispatchingInProgress;
                          },
                          "QueueStatus\r\n  PositionInQueue = 65535\r\n  EstimatedWaitTime = 30\r\n"
                          "  QueueType = eDispatchingInProgress\r\n"),
        Text<QueueStatus>("QueueStatusUnknownTypeEndsAtTheLabel", [](auto& m) { m.QueueType = 4; },
                          "QueueStatus\r\n  PositionInQueue = 0\r\n  EstimatedWaitTime = 0\r\n  QueueType = "),
    };
}

}  // namespace

// ExpectText starts with "left over" in the string, so a dump that appended instead of replacing
// would fail.
TEST_P(ZQKMessageText, DumpReplacesTheTextWithTheMessagesTextForm) {
    ExpectText(GetParam());
}

// TextCaseName turns a row's name into the test's suffix, so a new row needs a unique name made of
// characters that gtest accepts, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(SessionAndStatusMessages, ZQKMessageText, testing::ValuesIn(Cases()), TextCaseName);

// This plain test can share the suite's name because gtest registers the parameterised ones under
// the SessionAndStatusMessages/ prefix, as a different suite.
TEST(ZQKMessageText, TheGenericMessageLeavesTheTextAlone) {
    // Starts non-empty so that clearing the string would be noticed as well as adding to it.
    ctl::String text = "kept";
    ZQKMessage().Dump(text);
    EXPECT_EQ(text, "kept");
}
