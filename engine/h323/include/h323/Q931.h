#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"

namespace h323 {

// One information element of a Q.931 message: its identifier octet (for a
// single-octet element the whole octet) and the octets after its length
// field (empty for a single-octet element).
class InformationElements {
public:
    InformationElements(int code, const ctl::MemoryBuffer& contents) : code(code), contents(contents) {}

    int code;
    ctl::MemoryBuffer contents;
};

// A Q.931 message as H.225.0 call signalling carries it: the header, the
// information elements in the order they were added or received, the builders
// of the messages the stack sends, the coding of the octets and a trace dump.
class Q931 {
public:
    enum MessageType : int {
        EscapeMsg = 0,
        AlertingMsg = 1,
        CallProceedingMsg = 2,
        ProgressMsg = 3,
        SetupMsg = 5,
        ConnectMsg = 7,
        SetupAckMsg = 13,
        ConnectAckMsg = 15,
        ReleaseCompleteMsg = 0x5A,
        FacilityMsg = 0x62,
        StatusEnquiryMsg = 0x75,
        InformationMsg = 0x7B,
        StatusMsg = 0x7D,
    };

    enum InformationElementCodes : int {
        BearerCapabilityIE = 0x04,
        CauseIE = 0x08,
        CallStateIE = 0x14,
        FacilityIE = 0x1C,
        ProgressIndicatorIE = 0x1E,
        DisplayIE = 0x28,
        SignalIE = 0x34,
        CallingPartyNumberIE = 0x6C,
        CalledPartyNumberIE = 0x70,
        UserUserIE = 0x7E,
    };

    // Contents of an element with a one-octet length, and of a User-User
    // element, whose two-octet length also counts its discriminator octet.
    static constexpr std::uint32_t MaximumIESize = 255;
    static constexpr std::uint32_t MaximumUserUserSize = 65534;

    Q931() = default;
    Q931(const Q931&) = delete;
    Q931& operator=(const Q931&) = delete;
    ~Q931() = default;

    bool HasIE(int code) const;
    // A copy of the first element's contents; empty when there is none.
    ctl::MemoryBuffer GetIE(int code) const;
    // Replaces the first element with that code by a new one at the end of the
    // list. Contents of an element other than User-User are cut to 255 octets,
    // so that the length octet always agrees with them.
    void SetIE(int code, const ctl::MemoryBuffer& contents);
    void RemoveAllIEs();
    std::size_t GetIECount() const { return elements_.size(); }
    const InformationElements& GetIEAt(std::size_t index) const { return *elements_[index]; }

    // A negative call reference asks GenerateCallReference for one.
    void BuildSetup(int callReference);
    void BuildCallProceeding(int callReference);
    void BuildAlerting(int callReference);
    void BuildConnect(int callReference);
    void BuildProgress(int callReference, bool fromDestination, unsigned description,
                       unsigned codingStandard, unsigned location);
    void BuildStatus(int callReference, bool fromDestination);
    void BuildReleaseComplete(int callReference, bool fromDestination);
    void BuildFacility(int callReference, bool fromDestination);

    void SetCause(unsigned value, unsigned codingStandard, unsigned location);
    // The cause value, 0 when the element is absent or too short.
    unsigned GetCause(unsigned* codingStandard = nullptr, unsigned* location = nullptr) const;
    void SetSignalInfo(unsigned value);
    // The signal octet; 256 when the element is absent or empty.
    unsigned GetSignalInfo() const;
    void SetProgressIndicator(unsigned description, unsigned codingStandard, unsigned location);
    void SetDisplayName(const ctl::String& name);
    // The contents up to the first NUL octet.
    ctl::String GetDisplayName() const;
    // A presentation or screening of -1 writes the one-octet form.
    void SetCallingPartyNumber(const ctl::String& number, unsigned plan, unsigned type, int presentation,
                               int screening);
    bool GetCallingPartyNumber(ctl::String& number, unsigned* plan = nullptr, unsigned* type = nullptr,
                               unsigned* presentation = nullptr, unsigned* screening = nullptr,
                               unsigned defaultPresentation = 0, unsigned defaultScreening = 0) const;
    void SetCalledPartyNumber(const ctl::String& number, unsigned plan, unsigned type);
    bool GetCalledPartyNumber(ctl::String& number, unsigned* plan = nullptr, unsigned* type = nullptr) const;

    // Appends the message octets, elements in ascending order of their codes
    // (of several with one code only the first). False, with nothing appended,
    // when a User-User element is longer than its length field can say.
    bool Encode(ctl::MemoryBuffer& buffer) const;
    // Replaces the message with the one in the octets; false when they are
    // not a well-formed message (fields and elements read so far stay).
    bool Decode(const ctl::MemoryBuffer& octets);

    void GenerateCallReference();
    ctl::String GetMessageTypeName() const;
    static ctl::String GetIEName(int code);
    void PrintIndented(ctl::String& text, int indent) const;

    int GetCallReference() const { return m_CallReference; }
    void SetCallReference(int callReference) { m_CallReference = callReference & 0x7FFF; }
    bool IsFromDestination() const { return fromDestination_; }
    void SetFromDestination(bool fromDestination) { fromDestination_ = fromDestination; }
    int GetProtocolDiscriminator() const { return m_ProtocolDiscriminator; }
    int GetMessageType() const { return messageType_; }

private:
    void Build(int messageType, int callReference, bool fromDestination);
    const InformationElements* Find(int code) const;

    std::int32_t m_CallReference = 0;
    bool fromDestination_ = false;
    std::int32_t m_ProtocolDiscriminator = 8;
    std::int32_t messageType_ = 0;
    std::vector<std::unique_ptr<InformationElements>> elements_;
};

}  // namespace h323
