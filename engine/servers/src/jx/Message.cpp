/*
 * Builds, measures and enciphers the XML messages exchanged with the servers. A message begins
 * with a header of fixed length whose five digits give the size of the whole message; the
 * constructor writes zeros there, and Seal fills in the real size before it enciphers header and
 * body as two separate blocks. On receipt the order is OpenHeader, GetLength, then OpenBody,
 * because the length can be read only from a plain header. InitialConnectRequest makes a ready
 * message carrying the exported exchange key and the provider list.
 */
#include "corvex/servers/jx/Message.h"

#include <string_view>

#include "ctl/MemoryBuffer.h"
#include "ctl/SecurityCodec.h"
#include "corvex/servers/jx/ProtocolException.h"
#include "platform/crypto/Algorithms.h"

namespace protocol {

namespace {

// Everything before L's digits, and what follows them, in every header.
constexpr std::string_view LeadIn = "<?xml version=\"1.0\" ?><VMXML><L>";
constexpr std::string_view LeadOut = "</L>";
constexpr std::uint32_t DigitCount = 5;
// 32 characters, 5 digits and 4 characters make 41; GetLength and Seal both find the digits by
// these sizes.
static_assert(LeadIn.size() + DigitCount + LeadOut.size() == Message::HeaderLength);

std::int32_t CryptoError()
{
    return static_cast<std::int32_t>(platform::crypto::LastError());
}

}  // namespace

Message::Message(std::int16_t pid, const ctl::VersionInfo& version, const char* name)
{
    // L is set first because GetLength expects it directly after the root's opening tag.
    SetValue("L", "00000");
    SetValue("PID", static_cast<std::int32_t>(pid));
    SetValue("VER", VersionText(version));
    SetValue("MID", name);
}

std::unique_ptr<Message> Message::Empty()
{
    std::unique_ptr<Message> message(new Message);
    message->size = 0;
    return message;
}

std::uint32_t Message::GetLength() const
{
    // Zero means that the header has not fully arrived yet; a header of the wrong form throws
    // instead.
    if (size < HeaderLength)
        return 0;
    const std::string_view header(reinterpret_cast<const char*>(data), HeaderLength);
    if (header.substr(0, LeadIn.size()) != LeadIn || header.substr(LeadIn.size() + DigitCount) != LeadOut)
        throw ProtocolException::Make(ProtocolException::BadLength);
    std::uint32_t length = 0;
    for (const char digit : header.substr(LeadIn.size(), DigitCount)) {
        if (digit < '0' || digit > '9')
            throw ProtocolException::Make(ProtocolException::BadLength);
        // "00123" gives 0, 0, 1, 12 and at last 123.
        length = length * 10 + static_cast<std::uint32_t>(digit - '0');
    }
    // The length counts the header too, so no valid value is below 41.
    if (length < HeaderLength)
        throw ProtocolException::Make(ProtocolException::BadLength);
    return length;
}

void Message::Seal(ctl::SecurityCodec* codec)
{
    if (size > MaxLength)
        throw ProtocolException::Make(ProtocolException::BadLength);
    // The digits replace "00000" in place, so the header keeps its 41 bytes.
    std::uint32_t rest = size;
    // Digits are written from the last to the first: a size of 123 puts '3' at offset 36, then '2'
    // and '1', and zeros in the remaining two places.
    for (std::uint32_t i = DigitCount; i > 0; --i, rest /= 10)
        data[LeadIn.size() + i - 1] = static_cast<unsigned char>('0' + rest % 10);
    if (!codec)
        return;
    // The header is a block of its own, so a receiver can decipher 41 bytes and learn how many
    // more to wait for.
    if (!codec->EncryptBlock(data, HeaderLength))
        throw ProtocolException::Make(ProtocolException::EncryptHeader, "", CryptoError());
    if (size > HeaderLength && !codec->EncryptBlock(data + HeaderLength, size - HeaderLength))
        throw ProtocolException::Make(ProtocolException::EncryptBody, "", CryptoError());
}

void Message::OpenHeader(ctl::SecurityCodec* codec)
{
    // The flag lets this be called repeatedly while bytes arrive; deciphering the same header
    // twice would garble it.
    if (!codec || headerDeciphered || size < HeaderLength)
        return;
    if (!codec->DecryptBlock(data, HeaderLength))
        throw ProtocolException::Make(ProtocolException::DecryptHeader, "", CryptoError());
    headerDeciphered = true;
}

void Message::OpenBody(ctl::SecurityCodec* codec)
{
    // No flag guards the body, so call this once per message, after the whole body is there.
    if (!codec || size <= HeaderLength)
        return;
    if (!codec->DecryptBlock(data + HeaderLength, size - HeaderLength))
        throw ProtocolException::Make(ProtocolException::DecryptBody, "", CryptoError());
}

ctl::String VersionText(const ctl::VersionInfo& version)
{
    ctl::String text;
    // The build is padded to four digits: 1, 0, 43, 0 becomes "1.0.0043.0".
    text.Format("%d.%d.%04d.%d", version.major, version.minor, version.build, version.revision);
    return text;
}

ctl::VersionInfo MakeVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t build, std::uint16_t revision)
{
    ctl::VersionInfo version;
    version.major = major;
    version.minor = minor;
    version.build = build;
    version.revision = revision;
    return version;
}

std::unique_ptr<Message> InitialConnectRequest()
{
    constexpr std::int16_t InitialConnectPid = 1111;
    ctl::MemoryBuffer exchangeKey;
    // Callers must expect null when the key cannot be exported.
    if (!ctl::SecurityCodec::ExportExchangeKey(exchangeKey))
        return nullptr;
    // The servers expect this message's version as the engine has always sent
    // it: made from a text too short to be a version, so all zero.
    ctl::VersionInfo version;
    version.Set("324");
    auto request = std::make_unique<Message>(InitialConnectPid, version, "InitialConnectRQ");
    request->SetValue("APP.PK", exchangeKey);
    request->SetValue("APP.PR", ctl::SecurityCodec::AvailableProviders());
    return request;
}

}  // namespace protocol
