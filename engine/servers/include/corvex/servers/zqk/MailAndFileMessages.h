#pragma once

// The messages about mail, fax, callbacks and file transfer. The engine
// defines them but neither sends nor acts on them. The layouts are the tables
// in MailAndFileMessages.cpp.

#include <cstdint>
#include <span>

#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "corvex/servers/zqk/ZQKLayout.h"

namespace qsp {

class EMailResponse final : public ZQKLayoutMessage<EMailResponse> {
public:
    static constexpr std::uint16_t Id = 32;
    static constexpr const char* Name = "EMailResponse";
    static std::span<const ZQKField<EMailResponse>> Fields();

    ctl::String Subject;
    ctl::String Body;
};

class DiscardMessage final : public ZQKLayoutMessage<DiscardMessage> {
public:
    static constexpr std::uint16_t Id = 23;
    static constexpr const char* Name = "DiscardMessage";
};

class FaxResponse final : public ZQKLayoutMessage<FaxResponse> {
public:
    static constexpr std::uint16_t Id = 33;
    static constexpr const char* Name = "FaxResponse";
};

class PhoneCallbackResponse final : public ZQKLayoutMessage<PhoneCallbackResponse> {
public:
    static constexpr std::uint16_t Id = 54;
    static constexpr const char* Name = "PhoneCallbackResponse";
};

class PhoneLineIsBusy final : public ZQKLayoutMessage<PhoneLineIsBusy> {
public:
    static constexpr std::uint16_t Id = 55;
    static constexpr const char* Name = "PhoneLineIsBusy";
};

class RetransmitFileRequest final : public ZQKLayoutMessage<RetransmitFileRequest> {
public:
    static constexpr std::uint16_t Id = 58;
    static constexpr const char* Name = "RetransmitFileRequest";
    static std::span<const ZQKField<RetransmitFileRequest>> Fields();

    std::uint32_t TransmitID = 0;
};

// One piece of a file: its fields, then the piece's bytes up to the end of
// the frame. The piece is a member of its own, so a TransmitFile is built,
// sent and compared like every other message.
class TransmitFile final : public ZQKLayoutMessage<TransmitFile> {
public:
    static constexpr std::uint16_t Id = 68;
    static constexpr const char* Name = "TransmitFile";
    static std::span<const ZQKField<TransmitFile>> Fields();

    std::uint32_t TransferID = 0;
    ctl::String FileName;
    std::uint32_t FileSize = 0;
    std::uint32_t CurrentPosition = 0;
    ctl::MemoryBuffer Piece;  // the file's bytes from CurrentPosition on
};

// The bytes from the cursor to the end of the frame, without a count.
struct ZQKFrameRest {
    static std::uint32_t Width(const ctl::MemoryBuffer& bytes) { return bytes.size; }
    static void Write(ctl::MemoryBuffer& out, const ctl::MemoryBuffer& bytes) { out.Append(bytes.data, bytes.size); }
    static bool Read(ZQKFieldReader& reader, ctl::MemoryBuffer& bytes) { return reader.ReadRest(bytes); }
    static void Print(ctl::String&, const ZQKFieldFormat&, const ctl::MemoryBuffer&) {}
    static bool Equal(const ctl::MemoryBuffer& a, const ctl::MemoryBuffer& b) { return zqkfield::Equal(a, b); }
};

// The classes above, whose table walkers MailAndFileMessages.cpp compiles.
#define ZQK_MAIL_AND_FILE_MESSAGES(X) \
    X(EMailResponse) \
    X(DiscardMessage) \
    X(FaxResponse) \
    X(PhoneCallbackResponse) \
    X(PhoneLineIsBusy) \
    X(RetransmitFileRequest) \
    X(TransmitFile)
ZQK_MAIL_AND_FILE_MESSAGES(ZQK_EXTERN_MESSAGE)

}  // namespace qsp
