/*
 * Builds reports, each holding a type, numbers and a message that is either text or raw bytes.
 * Text constructors go through SetMessage, which stores the closing NUL that MessageText later
 * looks for.
 */
#include "ctl/Report.h"

#include <cstring>

namespace ctl {

Report::Report(std::int32_t type, const char* message, std::int32_t messageNumber, const char* systemMessage,
               std::int32_t systemMessageNumber)
    : Type(type), MessageNumber(messageNumber), SystemMessage(systemMessage),
      SystemMessageNumber(systemMessageNumber)
{
    SetMessage(message);
}

Report::Report(std::int32_t type, const String& message, std::int32_t messageNumber)
    : Type(type), MessageNumber(messageNumber)
{
    SetMessage(message.c_str());
}

Report::Report(std::int32_t type, const String& message, std::int32_t messageNumber, const String& systemMessage,
               std::int32_t systemMessageNumber)
    : Type(type), MessageNumber(messageNumber), SystemMessage(systemMessage),
      SystemMessageNumber(systemMessageNumber)
{
    SetMessage(message.c_str());
}

// The bytes are copied as they are, with no NUL added.
Report::Report(const MemoryBuffer& binary) : Type(BinaryType), Message(binary) {}

void Report::SetMessage(const char* text)
{
    // Replaces the old message but keeps its block. The size counts the NUL: "abc" gives 4, and a
    // null text gives 1.
    Message.size = 0;
    Message << (text ? text : "");
}

const char* Report::MessageText() const
{
    if (Message.size == 0)
        return "";
    // Only a NUL-terminated message is a text; never read past the buffer.
    if (std::memchr(Message.data, 0, Message.size) == nullptr)
        return "";
    // Points into Message, so it is valid only until the message changes or the report ends.
    return reinterpret_cast<const char*>(Message.data);
}

}  // namespace ctl
