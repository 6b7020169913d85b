#pragma once

#include <cstdint>
#include <memory>

#include "ctl/String.h"
#include "ctl/VersionInfo.h"
#include "ctl/XMLDocument.h"

namespace ctl {
class SecurityCodec;
}

namespace protocol {

// One JX control message: a request document whose first elements are L (the
// byte count, NUL included, five digits), PID, VER and MID (the name it is
// dispatched by). The XML prolog, the root tag and L always take the first 41
// bytes: that header is ciphered apart from the body, so a receiver learns the
// length before the body has arrived.
class Message : public ctl::XMLDocument {
public:
    static constexpr std::uint32_t HeaderLength = 41;
    // L has five digits.
    static constexpr std::uint32_t MaxLength = 99999;

    // A message with L "00000", PID, VER and MID set, in that order.
    Message(std::int16_t pid, const ctl::VersionInfo& version, const char* name);
    // An empty buffer that received bytes are appended to.
    static std::unique_ptr<Message> Empty();

    // The length a complete header announces: 0 while fewer than 41 bytes are
    // held. Throws ProtocolException BadLength when the header is not the
    // prolog, the root tag and L with five digits, or when L is below 41.
    std::uint32_t GetLength() const;

    // Writes the byte count into L and, with a codec, enciphers the header and
    // then the body in place, each as one final block (ProtocolException 2, 3).
    void Seal(ctl::SecurityCodec* codec);
    // Deciphers the header in place unless that was done already (4).
    void OpenHeader(ctl::SecurityCodec* codec);
    // Deciphers the body in place (5).
    void OpenBody(ctl::SecurityCodec* codec);

    // Set once the header has been deciphered in place.
    bool headerDeciphered = false;

private:
    Message() = default;
};

// "%d.%d.%04d.%d", the form versions travel in.
ctl::String VersionText(const ctl::VersionInfo& version);
ctl::VersionInfo MakeVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t build, std::uint16_t revision);

// InitialConnectRQ, the first message to a gatekeeper or a media server: the
// process's exchange key (APP.PK) and the cipher providers it has (APP.PR).
// Null when the exchange key cannot be exported.
std::unique_ptr<Message> InitialConnectRequest();

}  // namespace protocol
