/*
 * Builds, reads, encodes and decodes Q.931 call signalling messages: a short header followed by
 * information elements. Each Build method goes through Build, which resets the header fields and
 * drops all elements, so elements have to be set after it. The typed setters pack their values
 * into octets and store them with SetIE, and the typed getters look them up with Find and unpack
 * them. Encode writes the elements by ascending code, whatever order they were set in, whereas
 * Decode keeps them in the order received.
 */
#include "h323/Q931.h"

#include <cstdlib>
#include <cstring>

#include "h323/StackRandom.h"
#include "h323trace/TraceHexDump.h"

namespace h323 {

namespace {

// Bearer capability of every Setup and Connect: unrestricted digital
// information, circuit mode, 64 kbit/s, H.221 and H.242 layer 1.
const unsigned char BearerCapability[3] = {0x88, 0x80, 0xA5};

ctl::MemoryBuffer Octets(std::initializer_list<unsigned char> octets)
{
    return ctl::MemoryBuffer(octets.begin(), static_cast<std::uint32_t>(octets.size()));
}

// A number element's header octets followed by the digits.
ctl::MemoryBuffer NumberContents(std::initializer_list<unsigned char> header, const ctl::String& number)
{
    ctl::MemoryBuffer contents = Octets(header);
    contents.Append(number.data(), static_cast<std::uint32_t>(number.size()));
    return contents;
}

}  // namespace

// Returns the first element with the code. The pointer belongs to elements_ and ends with the
// element, so it must not be kept across SetIE, a Build or Decode.
const InformationElements* Q931::Find(int code) const
{
    for (const auto& element : elements_)
        if (element->code == code)
            return element.get();
    return nullptr;
}

bool Q931::HasIE(int code) const
{
    return Find(code) != nullptr;
}

ctl::MemoryBuffer Q931::GetIE(int code) const
{
    const InformationElements* element = Find(code);
    // An absent element and an empty one look the same here; HasIE tells them apart.
    return element ? element->contents : ctl::MemoryBuffer();
}

void Q931::SetIE(int code, const ctl::MemoryBuffer& contents)
{
    for (auto it = elements_.begin(); it != elements_.end(); ++it)
        if ((*it)->code == code) {
            elements_.erase(it);
            // Erasing invalidates the iterator, so the loop has to stop here.
            break;
        }
    auto element = std::make_unique<InformationElements>(code, contents);
    // An ordinary element has a single length octet, so longer contents are cut. User-User has a
    // two-octet length and is checked in Encode instead, which fails rather than cutting it.
    if (code != UserUserIE && element->contents.size > MaximumIESize)
        element->contents.size = MaximumIESize;
    elements_.push_back(std::move(element));
}

void Q931::RemoveAllIEs()
{
    elements_.clear();
}

void Q931::Build(int messageType, int callReference, bool fromDestination)
{
    messageType_ = messageType;
    // A call reference has 15 bits; the 16th is the direction flag that Encode adds from
    // fromDestination_.
    m_CallReference = callReference & 0x7FFF;
    fromDestination_ = fromDestination;
    elements_.clear();
}

void Q931::BuildSetup(int callReference)
{
    const int previous = m_CallReference;
    Build(SetupMsg, callReference, false);
    // A negative reference asks for a new one. Build has overwritten the old value by now, so it
    // is put back for GenerateCallReference to count on from: after 41 the new Setup gets 42.
    if (callReference < 0) {
        m_CallReference = previous;
        GenerateCallReference();
    }
    SetIE(BearerCapabilityIE, ctl::MemoryBuffer(BearerCapability, sizeof BearerCapability));
}

void Q931::BuildCallProceeding(int callReference)
{
    // The true marks the message as coming from the side that was called, as in Alerting and
    // Connect.
    Build(CallProceedingMsg, callReference, true);
}

void Q931::BuildAlerting(int callReference)
{
    Build(AlertingMsg, callReference, true);
}

void Q931::BuildConnect(int callReference)
{
    Build(ConnectMsg, callReference, true);
    SetIE(BearerCapabilityIE, ctl::MemoryBuffer(BearerCapability, sizeof BearerCapability));
}

void Q931::BuildProgress(int callReference, bool fromDestination, unsigned description,
                         unsigned codingStandard, unsigned location)
{
    Build(ProgressMsg, callReference, fromDestination);
    SetProgressIndicator(description, codingStandard, location);
}

void Q931::BuildStatus(int callReference, bool fromDestination)
{
    Build(StatusMsg, callReference, fromDestination);
    SetIE(CallStateIE, Octets({0x00}));
    // Response to status enquiry.
    SetCause(30, 0, 0);
}

void Q931::BuildReleaseComplete(int callReference, bool fromDestination)
{
    Build(ReleaseCompleteMsg, callReference, fromDestination);
}

void Q931::BuildFacility(int callReference, bool fromDestination)
{
    Build(FacilityMsg, callReference, fromDestination);
    // The element is present but empty, so it is encoded as its code and a length of 0.
    SetIE(FacilityIE, ctl::MemoryBuffer());
}

// The first octet holds the coding standard in bits 5 and 6 and the location in the low four, with
// the top bit marking it as the last of its group. Value 16 with both others 0 gives 80 90. The
// value is not masked, so it has to stay below 128.
void Q931::SetCause(unsigned value, unsigned codingStandard, unsigned location)
{
    SetIE(CauseIE, Octets({static_cast<unsigned char>(0x80 + ((codingStandard & 3) << 5) + (location & 0x0F)),
                           static_cast<unsigned char>(value + 0x80)}));
}

// Returns 0 when there is no usable cause. With the element missing or shorter than two octets,
// the output arguments are left as they were.
unsigned Q931::GetCause(unsigned* codingStandard, unsigned* location) const
{
    const InformationElements* element = Find(CauseIE);
    if (!element || element->contents.size < 2)
        return 0;
    const unsigned char* octets = element->contents.data;
    if (codingStandard)
        *codingStandard = (octets[0] >> 5) & 3;
    if (location)
        *location = octets[0] & 0x0F;
    // A set top bit means the cause value follows directly: 80 90 yields 0x10, or 16.
    if (octets[0] & 0x80)
        return octets[1] & 0x7F;
    // Octet 3a (recommendation) comes before the cause value.
    if (element->contents.size < 3)
        return 0;
    return octets[2] & 0x7F;
}

void Q931::SetSignalInfo(unsigned value)
{
    SetIE(SignalIE, Octets({static_cast<unsigned char>(value)}));
}

unsigned Q931::GetSignalInfo() const
{
    const InformationElements* element = Find(SignalIE);
    // 256 cannot occur in one octet, so it marks an absent signal, while 0 remains a real value.
    if (!element || element->contents.size == 0)
        return 256;
    return element->contents.data[0];
}

void Q931::SetProgressIndicator(unsigned description, unsigned codingStandard, unsigned location)
{
    // This has the same first octet as the cause. Description 8 with the other values 0 gives 80
    // 88.
    SetIE(ProgressIndicatorIE,
          Octets({static_cast<unsigned char>(0x80 + ((codingStandard & 3) << 5) + (location & 0x0F)),
                  static_cast<unsigned char>(0x80 + (description & 0x7F))}));
}

void Q931::SetDisplayName(const ctl::String& name)
{
    SetIE(DisplayIE, ctl::MemoryBuffer(name.data(), static_cast<std::uint32_t>(name.size())));
}

ctl::String Q931::GetDisplayName() const
{
    const InformationElements* element = Find(DisplayIE);
    if (!element)
        return ctl::String();
    const auto* begin = reinterpret_cast<const char*>(element->contents.data);
    // A peer may include a terminating zero, so the name ends at the first one, or at the end of
    // the contents. Empty contents may have no data pointer, which memchr must not be given.
    const void* nul = begin ? std::memchr(begin, 0, element->contents.size) : nullptr;
    const std::size_t length = nul ? static_cast<const char*>(nul) - begin : element->contents.size;
    return ctl::String(std::string_view(begin ? begin : "", length));
}

void Q931::SetCallingPartyNumber(const ctl::String& number, unsigned plan, unsigned type, int presentation,
                                 int screening)
{
    const auto octet3 = static_cast<unsigned char>(((type & 7) << 4) + (plan & 0x0F));
    // Either default of -1 leaves out octet 3a, and the top bit of octet 3 then says that the
    // digits follow. Plan 1, type 0 and number "12" give 81 31 32; with presentation 1 and
    // screening 3 added, they give 01 A3 31 32.
    if (presentation == -1 || screening == -1)
        SetIE(CallingPartyNumberIE, NumberContents({static_cast<unsigned char>(0x80 + octet3)}, number));
    else
        SetIE(CallingPartyNumberIE,
              NumberContents({octet3, static_cast<unsigned char>(0x80 + ((presentation & 3) << 5) + (screening & 3))},
                             number));
}

namespace {

// The digits from the given offset to the end of the contents.
ctl::String Digits(const ctl::MemoryBuffer& contents, std::uint32_t from)
{
    // Contents that end before the digits give an empty number, and the subtraction below cannot
    // wrap.
    if (from >= contents.size)
        return ctl::String();
    return ctl::String(std::string_view(reinterpret_cast<const char*>(contents.data) + from, contents.size - from));
}

}  // namespace

// Returns true only if there are digits. Plan, type, presentation and screening may be filled in
// even when the result is false, because the number is examined last; pointers the caller does not
// need may be null.
bool Q931::GetCallingPartyNumber(ctl::String& number, unsigned* plan, unsigned* type, unsigned* presentation,
                                 unsigned* screening, unsigned defaultPresentation,
                                 unsigned defaultScreening) const
{
    number.clear();
    const InformationElements* element = Find(CallingPartyNumberIE);
    if (!element || element->contents.size == 0)
        return false;
    const unsigned char* octets = element->contents.data;
    if (plan)
        *plan = octets[0] & 0x0F;
    if (type)
        *type = (octets[0] >> 4) & 7;
    std::uint32_t from = 1;
    // With the top bit set there is no octet 3a, so the caller's defaults take its place and the
    // digits start at octet 1. Otherwise they start at octet 2.
    if (octets[0] & 0x80) {
        if (presentation)
            *presentation = defaultPresentation;
        if (screening)
            *screening = defaultScreening;
    } else {
        // Octet 3a; a peer that stops before it sends no digits either.
        if (element->contents.size < 2)
            return false;
        if (presentation)
            *presentation = (octets[1] >> 5) & 3;
        if (screening)
            *screening = octets[1] & 3;
        from = 2;
    }
    number = Digits(element->contents, from);
    return !number.empty();
}

void Q931::SetCalledPartyNumber(const ctl::String& number, unsigned plan, unsigned type)
{
    // A called number has no presentation or screening, so the top bit is set at all times and the
    // digits follow this one octet.
    SetIE(CalledPartyNumberIE,
          NumberContents({static_cast<unsigned char>(0x80 + ((type & 7) << 4) + (plan & 0x0F))}, number));
}

bool Q931::GetCalledPartyNumber(ctl::String& number, unsigned* plan, unsigned* type) const
{
    number.clear();
    const InformationElements* element = Find(CalledPartyNumberIE);
    if (!element || element->contents.size == 0)
        return false;
    if (plan)
        *plan = element->contents.data[0] & 0x0F;
    if (type)
        *type = (element->contents.data[0] >> 4) & 7;
    // The digits are taken from octet 1 whatever the top bit of the first octet says.
    number = Digits(element->contents, 1);
    return !number.empty();
}

// Appends the message to what the buffer already holds. A first pass picks the elements and adds
// up the size, and a second writes them, so an oversized User-User element fails before the buffer
// is touched. Of several elements with one code, just the first is sent.
bool Q931::Encode(ctl::MemoryBuffer& buffer) const
{
    // The first element of each code, in ascending order of the codes.
    std::vector<const InformationElements*> ordered;
    // The fixed header: protocol discriminator, length of the call reference, the reference itself
    // in two octets, and the message type.
    std::uint32_t size = 5;
    for (int code = 0; code < 256; ++code) {
        const InformationElements* element = Find(code);
        if (!element)
            continue;
        // Codes from 0x80 up are single-octet elements: neither a length nor their contents are
        // sent.
        if (code >= 0x80)
            size += 1;
        else if (code == UserUserIE) {
            if (element->contents.size > MaximumUserUserSize)
                return false;
            // The four extra octets are the code, two length octets and the discriminator of the
            // user information.
            size += element->contents.size + 4;
        } else
            size += element->contents.size + 2;
        ordered.push_back(element);
    }
    buffer.Reserve(buffer.size + size);

    // The top bit of the call reference tells the direction: 0x1234 sent from the destination
    // becomes 92 34.
    const unsigned char header[5] = {
        static_cast<unsigned char>(m_ProtocolDiscriminator), 2,
        static_cast<unsigned char>(((m_CallReference >> 8) & 0x7F) | (fromDestination_ ? 0x80 : 0)),
        static_cast<unsigned char>(m_CallReference), static_cast<unsigned char>(messageType_)};
    buffer.Append(header, 5);
    for (const InformationElements* element : ordered) {
        const std::uint32_t length = element->contents.size;
        if (element->code >= 0x80) {
            buffer << static_cast<unsigned char>(element->code);
            continue;
        }
        if (element->code == UserUserIE) {
            // The length includes the discriminator octet 05 that ends the lead. For 300 octets of
            // contents it is 301, so the code is followed by 01 2D 05.
            const unsigned char lead[4] = {static_cast<unsigned char>(UserUserIE),
                                           static_cast<unsigned char>((length + 1) >> 8),
                                           static_cast<unsigned char>(length + 1), 0x05};
            buffer.Append(lead, 4);
        } else {
            const unsigned char lead[2] = {static_cast<unsigned char>(element->code),
                                           static_cast<unsigned char>(length)};
            buffer.Append(lead, 2);
        }
        if (length)
            buffer.Append(element->contents.data, length);
    }
    return true;
}

// Expects one whole message. On failure the header fields and elements read so far remain, so a
// false result means the object is not to be used as a message. Repeated elements are kept, and
// Find then returns the first.
bool Q931::Decode(const ctl::MemoryBuffer& octets)
{
    elements_.clear();
    if (octets.size < 5)
        return false;
    const unsigned char* data = octets.data;
    m_ProtocolDiscriminator = data[0];
    // Only a two-octet call reference is accepted, since the fixed offsets below depend on it.
    if (data[1] != 2)
        return false;
    m_CallReference = ((data[2] & 0x7F) << 8) + data[3];
    fromDestination_ = (data[2] & 0x80) != 0;
    messageType_ = data[4];

    std::uint32_t offset = 5;
    while (offset < octets.size) {
        const int code = data[offset++];
        std::uint32_t length = 0;
        // A code with its top bit set stands alone, so its length stays 0 and the next octet is
        // another code.
        if ((code & 0x80) == 0) {
            if (offset >= octets.size)
                return false;
            length = data[offset++];
            if (code == UserUserIE) {
                if (offset >= octets.size)
                    return false;
                // User-User has a second length octet: 01 2D gives 301, and 300 once the
                // discriminator is taken off.
                length = (length << 8) + data[offset++];
                // The length counts the discriminator octet: a length of 0
                // leaves no room for it.
                if (length == 0)
                    return false;
                length -= 1;
                // Skips the discriminator without checking its value. This may step past the end,
                // which the next check catches.
                ++offset;
            }
            // The first test keeps the subtraction in the second from wrapping. Comparing with
            // what is left also avoids a sum that could overflow.
            if (offset > octets.size || length > octets.size - offset)
                return false;
        }
        elements_.push_back(std::make_unique<InformationElements>(
            code, ctl::MemoryBuffer(length ? data + offset : nullptr, length)));
        offset += length;
    }
    return true;
}

void Q931::GenerateCallReference()
{
    // A reference of 0 means none has been chosen yet and starts at a random value; later ones
    // count up.
    const int next = m_CallReference == 0 ? static_cast<int>(Random()) : m_CallReference + 1;
    m_CallReference = next & 0x7FFF;
    // After 0x7FFF the mask yields 0, which would read as not chosen, so counting resumes at 1.
    if (m_CallReference == 0)
        m_CallReference = 1;
}

ctl::String Q931::GetMessageTypeName() const
{
    switch (messageType_) {
    case EscapeMsg: return "Escape";
    case AlertingMsg: return "Alerting";
    case CallProceedingMsg: return "CallProceeding";
    case ProgressMsg: return "Progress";
    case SetupMsg: return "Setup";
    case ConnectMsg: return "Connect";
    case SetupAckMsg: return "SetupAck";
    case ConnectAckMsg: return "ConnectAck";
    case ReleaseCompleteMsg: return "ReleaseComplete";
    case FacilityMsg: return "Facility";
    case StatusEnquiryMsg: return "StatusEnquiry";
    case InformationMsg: return "Information";
    case StatusMsg: return "Status";
    default: {
        ctl::String name;
        // An unknown type is shown as its decimal number, for example <99>.
        name.Format("<%u>", static_cast<unsigned>(messageType_));
        return name;
    }
    }
}

ctl::String Q931::GetIEName(int code)
{
    switch (code) {
    case BearerCapabilityIE: return "Bearer-Capability";
    case CauseIE: return "Cause";
    case CallStateIE: return "Call-State";
    case FacilityIE: return "Facility";
    case ProgressIndicatorIE: return "Progress-Indicator";
    case DisplayIE: return "Display";
    case SignalIE: return "Signal";
    case CallingPartyNumberIE: return "Calling-Party-Number";
    case CalledPartyNumberIE: return "Called-Party-Number";
    case UserUserIE: return "User-User";
    default: {
        ctl::String name;
        // Unknown codes appear in hex, so 150 reads 0x96.
        name.Format("0x%02x", static_cast<unsigned>(code));
        return name;
    }
    }
}

// Appends a readable dump to the text, with elements in stored order, which may differ from the
// order Encode sends. Duplicates are therefore listed as well.
void Q931::PrintIndented(ctl::String& text, int indent) const
{
    // A negative indent counts as 0, as the conversion to an unsigned size would otherwise ask for
    // a huge string.
    const std::string blanks(static_cast<std::size_t>(indent > 0 ? indent : 0), ' ');
    ctl::String line;
    text += blanks + line.Format("m_ProtocolDiscriminator = %d\r\n", m_ProtocolDiscriminator);
    text += blanks + line.Format("m_CallReference = %d\r\n", m_CallReference);
    text += blanks + "from = " + (fromDestination_ ? "destination" : "originator") + "\r\n";
    text += blanks + "messageType = " + GetMessageTypeName() + "\r\n";
    for (const auto& element : elements_) {
        text += blanks + "IE: " + GetIEName(element->code) + " =\r\n";
        ctl::String dump;
        TraceHexDump(dump, element->contents, indent + 2);
        text += blanks + "{" + dump + blanks + "}\r\n";
    }
}

}  // namespace h323
