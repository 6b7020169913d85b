#pragma once

#include "ctl/Exception.h"

namespace ctl {

// Errors of the request document.
class XMLException : public Exception {
public:
    // Message numbers of the document's errors.
    enum Error : std::int32_t {
        MissingOpeningTag = 1,
        MissingClosingTag = 2,
        EmptyBinaryValue = 3,
        BadDocumentFormat = 4,
    };

    using Exception::Exception;
    XMLException(const char* message, std::int32_t messageNumber, std::int32_t type, const char* systemMessage,
                 std::int32_t systemMessageNumber);

    // The library's error of that number: "Value Name: <name>" for 1 to 3,
    // "Bad document format" for 4; Type 4, no system part.
    static XMLException Make(Error error, const String& valueName = String());
};

}  // namespace ctl
