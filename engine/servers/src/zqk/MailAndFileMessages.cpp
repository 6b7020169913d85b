/*
 * Describes the mail answer and the file transfer messages as field tables, in the same way as the
 * call messages. A file travels in pieces, with its size and the current position sent beside the
 * piece.
 */
#include "corvex/servers/zqk/MailAndFileMessages.h"

namespace qsp {

std::span<const ZQKField<EMailResponse>> EMailResponse::Fields() {
    using F = ZQKFields<EMailResponse>;
    static const ZQKField<EMailResponse> fields[] = {
        F::Value("Subject", &EMailResponse::Subject),
        F::Value("Body", &EMailResponse::Body),
    };
    return fields;
}

std::span<const ZQKField<RetransmitFileRequest>> RetransmitFileRequest::Fields() {
    static const ZQKField<RetransmitFileRequest> fields[] = {
        ZQKFields<RetransmitFileRequest>::Value("TransmitID", &RetransmitFileRequest::TransmitID),
    };
    return fields;
}

std::span<const ZQKField<TransmitFile>> TransmitFile::Fields() {
    using F = ZQKFields<TransmitFile>;
    // Piece uses ZQKFrameRest and takes what is left of the frame, so it has to stay last. The
    // label here is TransferID, while RetransmitFileRequest says TransmitID.
    static const ZQKField<TransmitFile> fields[] = {
        F::Value("TransferID", &TransmitFile::TransferID),
        F::Value("FileName", &TransmitFile::FileName),
        F::Value("FileSize", &TransmitFile::FileSize),
        F::Value("CurrentPosition", &TransmitFile::CurrentPosition),
        F::Compound<&TransmitFile::Piece, ZQKFrameRest>(),
    };
    return fields;
}

ZQK_MAIL_AND_FILE_MESSAGES(ZQK_INSTANTIATE_MESSAGE)

}  // namespace qsp
