/*
 * Makes protocol exceptions from an error code: each known code has a fixed text, and the caller's
 * system error number is passed along unchanged.
 */
#include "corvex/servers/jx/ProtocolException.h"

#include "ctl/String.h"

namespace protocol {

namespace {

const char* TextOf(ProtocolException::Error error)
{
    switch (error) {
    case ProtocolException::NoHandler:
        return "Can not find a handler on %s message.";
    case ProtocolException::EncryptHeader:
        return "Encrypting message header failed.";
    case ProtocolException::EncryptBody:
        return "Encrypting message body failed.";
    case ProtocolException::DecryptHeader:
        return "Decrypting message header failed.";
    case ProtocolException::DecryptBody:
        return "Decrypting message body failed.";
    case ProtocolException::BadLength:
        return "Bad message length.";
    case ProtocolException::BadMessage:
        return "Bad message.";
    }
    // Reached only by a value outside the listed codes, which then gets an empty text.
    return "";
}

}  // namespace

ProtocolException ProtocolException::Make(Error error, const char* name, std::int32_t systemError)
{
    ctl::String text;
    // Only this text has a place for the name; for other errors the name is ignored. A null name
    // becomes empty, as %s must not be given null.
    if (error == NoHandler)
        text.Format(TextOf(error), name ? name : "");
    else
        text = TextOf(error);
    return ProtocolException(ctl::Report::ErrorType, text, error, ctl::String(), systemError);
}

}  // namespace protocol
