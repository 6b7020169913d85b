#pragma once

#include <cstdint>

#include "ctl/Exception.h"

namespace protocol {

// Errors of the JX framing and dispatch; Type 4.
class ProtocolException : public ctl::Exception {
public:
    enum Error : std::int32_t {
        NoHandler = 1,
        EncryptHeader = 2,
        EncryptBody = 3,
        DecryptHeader = 4,
        DecryptBody = 5,
        // A received header that is not the prolog, the root tag and a five-digit
        // L of at least the header's own length: the stream cannot be followed.
        BadLength = 6,
        // A received message that does not end in its NUL, or has no MID.
        BadMessage = 7,
    };

    // The message of the number; `name` fills the handler message.
    static ProtocolException Make(Error error, const char* name = "", std::int32_t systemError = 0);

    Error Number() const { return static_cast<Error>(MessageNumber); }

private:
    using Exception::Exception;
};

}  // namespace protocol
