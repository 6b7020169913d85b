#pragma once

#include "ctl/Exception.h"

namespace ctl {

// Errors of files: MessageNumber 0, the system's error code beside the message.
class FileException : public Exception {
public:
    enum Error {
        CannotOpen,
        SeekToEndFailed,
        WriteFailed,
        FlushFailed,
        CloseFailed,
        ReadFailed,
    };

    using Exception::Exception;

    // The library's error for that step on the named file; Type 4.
    static FileException Make(Error error, const String& fileName, std::int32_t systemError,
                              const String& systemMessage = String());
};

}  // namespace ctl
