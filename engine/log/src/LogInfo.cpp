#include "corvex/log/LogInfo.h"

#include <strings.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "corvex/log/LogGroups.h"
#include "corvex/log/MessageCatalogue.h"

namespace corvex {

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

namespace {

// What the protocols carry that is a credential in its own right: the log
// shows that it came, not what it is. JX keys first (gatekeeper and
// media-server messages), then the text-form fields of the queue server.
constexpr std::string_view kSecrets[] = {
    "PWD",          // the password signature
    "APP.SK",       // the session key
    "APP.SD",       // the gatekeeper's challenge and its signature
    "S.TID",        // the queue-server ticket
    "SID",          // the media session id
    "VOICE.IN.SK",  "VOICE.OUT.SK", "VIDEO.IN.SK", "VIDEO.OUT.SK", "DATA.SK",  // stream keys
    "TicketID",
};

// Names, phones, addresses and e-mail of the user and of the people they deal with.
constexpr std::string_view kPersonal[] = {
    "UID", "USER.NAME", "USER.FNAME", "USER.LNAME", "USER.ADDR", "USER.CITY", "USER.STATE", "USER.ZIP",
    "USER.COUNTRY", "USER.HPH", "USER.CPH", "USER.BPH", "USER.FAX", "USER.EML", "NAME", "SCN",
    "UserName", "AgentName", "ChairmanName", "Name", "FirstName", "MiddleName", "LastName", "Address", "City",
    "State", "Zip", "Country", "HomePhone", "CellPhone", "BusinessPhone", "FaxNumber", "PhoneNumber", "EMail",
    "CallerID",
};

bool Listed(std::string_view name, std::span<const std::string_view> list)
{
    return std::any_of(list.begin(), list.end(), [name](std::string_view entry) {
        return entry.size() == name.size() && ::strncasecmp(entry.data(), name.data(), name.size()) == 0;
    });
}

bool Hidden(std::string_view name)
{
    return Listed(name, kSecrets) || (!LogGroups::IsOn(LogGroups::PersonalData) && Listed(name, kPersonal));
}

// "<NAME>value</NAME>": every value of a hidden element becomes "*". An element
// that is never closed hides the rest of the text.
void MaskElements(std::string& text)
{
    for (std::size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1)) {
        const std::size_t nameEnd = text.find('>', open);
        if (nameEnd == std::string::npos)
            return;
        const std::string_view name(text.data() + open + 1, nameEnd - open - 1);
        if (name.empty() || name.front() == '/' || name.front() == '?' || !Hidden(name))
            continue;
        const std::string close = "</" + std::string(name) + ">";
        const std::size_t valueStart = nameEnd + 1;
        std::size_t valueEnd = text.find(close, valueStart);
        if (valueEnd == std::string::npos)
            valueEnd = text.size();
        text.replace(valueStart, valueEnd - valueStart, "*");
        open = valueStart;
    }
}

// "  Name = value\r\n": the value of a hidden field becomes "*".
void MaskFieldLines(std::string& text)
{
    for (std::size_t line = 0; line < text.size();) {
        std::size_t lineEnd = text.find('\n', line);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        const std::size_t nameStart = text.find_first_not_of(' ', line);
        const std::size_t equals = text.find(" = ", nameStart);
        if (nameStart < lineEnd && equals < lineEnd &&
            Hidden(std::string_view(text.data() + nameStart, equals - nameStart))) {
            const std::size_t valueStart = equals + 3;
            const std::size_t valueEnd = lineEnd > valueStart && text[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd;
            if (valueEnd > valueStart) {
                text.replace(valueStart, valueEnd - valueStart, "*");
                lineEnd = valueStart + 1 + (lineEnd - valueEnd);
            }
        }
        line = lineEnd + 1;
    }
}

}  // namespace

ctl::String LoggedMessageText(const ctl::String& text)
{
    std::string logged(text);
    MaskElements(logged);
    MaskFieldLines(logged);
    return ctl::String(std::move(logged));
}

}  // namespace corvex
