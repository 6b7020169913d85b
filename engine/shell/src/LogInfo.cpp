/*
 * Builds log reports from a kind, a code, a text and optional bytes, falling back on name_of for
 * the text when a null pointer is passed.
 */
#include "shell/LogInfo.h"

#include "shell/MessageCatalogue.h"

LogInfo::LogInfo(std::int32_t kind, std::int32_t code, const ctl::String& text, const ctl::MemoryBuffer* bytes)
    : code(code), text(text), data(0)
{
    Type = kind;
    if (bytes)
        Message = *bytes;
}

LogInfo::LogInfo(std::int32_t kind, std::int32_t code, const char* text, std::uintptr_t data,
                 const ctl::MemoryBuffer* bytes)
    : code(code), text(text ? text : name_of(code)), data(data)
{
    Type = kind;
    if (bytes)
        Message = *bytes;
}

LogInfo::~LogInfo() = default;
