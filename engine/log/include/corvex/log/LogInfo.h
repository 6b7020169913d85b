#pragma once

#include <cstdint>

#include "ctl/MemoryBuffer.h"
#include "ctl/Report.h"
#include "ctl/String.h"

namespace corvex {

// The engine's log record: a report whose Type is its kind and whose Message
// holds the bytes to dump, if any. The log file writes it as one line of its
// kind when IsLogEnabled accepts its code.
class LogInfo : public ctl::Report {
public:
    // Kinds.
    static constexpr std::int32_t DumpKind = 1;  // its bytes are dumped
    static constexpr std::int32_t TextKind = 2;  // a plain text line

    // Data value 0; the bytes, when given, are copied.
    LogInfo(std::int32_t kind, std::int32_t code, const ctl::String& text, const ctl::MemoryBuffer* bytes = nullptr);
    // Without a text (null) the catalogue text of the code is taken. The data
    // value tells objects apart in the log: the engine puts the address of the
    // object that the line is about there.
    LogInfo(std::int32_t kind, std::int32_t code, const char* text, std::uintptr_t data,
            const ctl::MemoryBuffer* bytes = nullptr);
    ~LogInfo() override;

    std::int32_t code;
    ctl::String text;
    std::uintptr_t data;
};

// The text of a protocol message as the log may hold it. Secrets (passwords,
// keys, tickets, session ids) are replaced by "*" wherever they stand; names,
// phones, addresses and e-mail addresses are replaced the same way unless the
// personal-data log switch is on (LogGroups::PersonalData). Both forms of
// message text are understood: JX elements ("<PWD>...</PWD>") and the lines of
// the queue-server messages' text form ("  TicketID = ...").
ctl::String LoggedMessageText(const ctl::String& text);

}  // namespace corvex
