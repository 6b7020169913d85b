#pragma once

#include "ctl/String.h"
#include "ctl/Vector.h"
#include "h225/H323_UserInformation.h"
#include "h323/Q931.h"

namespace h225 {
class AliasAddress;
class Alerting_UUIE;
class ArrayOf_AliasAddress;
class CallProceeding_UUIE;
class Connect_UUIE;
class Facility_UUIE;
class Progress_UUIE;
class ReleaseComplete_UUIE;
class Setup_UUIE;
class Status_UUIE;
}
namespace x880 {
class ROS;
}

namespace h323 {

class H323Connection;
class H323Transport;

// One H.225.0 call-signalling message: a Q.931 message whose User-User
// element carries this H323_UserInformation in aligned PER.
class H323SignalPDU : public h225::H323_UserInformation {
public:
    // Written into every body the stack builds.
    static constexpr const char* ProtocolID = "0.0.8.2250.0.2";

    H323SignalPDU();
    ~H323SignalPDU() override;

    // Reads and decodes one message; true when one was read and its Q.931
    // part parsed. A missing or undecodable User-User element gives the body
    // `empty`.
    bool Read(H323Transport& transport);
    // Encodes the message (the User-User element first, when it has none and
    // a body is selected) and hands it to the transport; true when taken.
    bool Write(H323Transport& transport);
    // Puts this H.225.0 part, aligned PER, into the User-User element.
    void EncodeUserUser();
    // Makes the APDU the message's only H.450 supplementary service.
    void AttachSupplementaryService(const x880::ROS& ros);
    // The distinctive ring pattern 0 to 7 from the Signal element.
    unsigned GetRingPattern() const;
    // Names the calling party: display, aliases and host; the transport may
    // be absent.
    ctl::String DescribeSource(const H323Transport* transport) const;
    void PrintIndented(ctl::String& output, int indent) const override;

    // The builders of the messages a connection sends; each gives the body so
    // the caller can add fields.
    h225::Setup_UUIE& BuildSetup(const H323Connection& connection, const ctl::String& destinationAddress);
    h225::CallProceeding_UUIE& BuildCallProceeding(const H323Connection& connection);
    h225::Connect_UUIE& BuildConnect(const H323Connection& connection);
    h225::Alerting_UUIE& BuildAlerting(const H323Connection& connection);
    h225::Progress_UUIE& BuildProgress(const H323Connection& connection);
    h225::Status_UUIE& BuildStatus(const H323Connection& connection);
    // Cause and reason by the connection's call-end reason; a reason outside the
    // table (none set) sends cause 16 and no reason.
    h225::ReleaseComplete_UUIE& BuildReleaseComplete(const H323Connection& connection);
    // Null with empty (the body `empty`).
    h225::Facility_UUIE* BuildFacility(const H323Connection& connection, bool empty);
    // The Display, the calling and called numbers (with insertPartyNumbers) and
    // the Signal element.
    void FillPartyElements(const H323Connection& connection, bool insertPartyNumbers, unsigned plan,
                           unsigned type, int presentation, int screening);

    Q931& GetQ931() { return q931pdu_; }
    const Q931& GetQ931() const { return q931pdu_; }

private:
    Q931 q931pdu_;
};

// True when every character is one of "1234567890*#" (also for "").
bool IsDialString(const ctl::String& text);
// DialedDigits when the text fits that alternative unchanged, else H323_ID.
void FillAliasAddress(const ctl::String& text, h225::AliasAddress& alias);
void FillAliasAddressList(const ctl::Vector<ctl::String>& texts, h225::ArrayOf_AliasAddress& aliases);
ctl::String AliasAddressToText(const h225::AliasAddress& alias);

}  // namespace h323
