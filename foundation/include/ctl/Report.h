#pragma once

#include <cstdint>

#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"

namespace ctl {

// The one record for everything that is logged or thrown. Log records are
// reports handed to the report centre; errors are reports thrown as exceptions,
// so a caught error can be logged unchanged.
class Report {
public:
    // Kinds of record the library itself uses; other values belong to the users.
    static constexpr std::int32_t BinaryType = 1;
    static constexpr std::int32_t ErrorType = 4;

    std::int32_t Type = 0;
    // The message text with its NUL, or for Type 1 a copy of the binary data.
    MemoryBuffer Message;
    std::int32_t MessageNumber = 0;
    String SystemMessage;
    std::int32_t SystemMessageNumber = 0;

    Report() = default;
    // An absent system text leaves SystemMessage empty.
    Report(std::int32_t type, const char* message, std::int32_t messageNumber, const char* systemMessage,
           std::int32_t systemMessageNumber);
    Report(std::int32_t type, const String& message, std::int32_t messageNumber);
    Report(std::int32_t type, const String& message, std::int32_t messageNumber, const String& systemMessage,
           std::int32_t systemMessageNumber);
    // A record of binary data: Type 1, both numbers 0.
    explicit Report(const MemoryBuffer& binary);

    Report(const Report&) = default;
    Report& operator=(const Report&) = default;
    virtual ~Report() = default;

    // The message as text; empty when there is none. Binary records are not
    // texts: read Message directly.
    const char* MessageText() const;

protected:
    void SetMessage(const char* text);
};

}  // namespace ctl
