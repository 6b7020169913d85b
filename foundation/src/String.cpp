/*
 * Adds assignment, printf-style formatting, trimming and lower-casing to std::string. A null text
 * or format, a failed id conversion and a failed format all leave the string empty.
 */
#include "ctl/String.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "ctl/GlobalUniqueId.h"

namespace ctl {

String& String::operator=(const char* text)
{
    std::string::operator=(text ? text : "");
    return *this;
}

String& String::operator=(const std::string& text)
{
    std::string::operator=(text);
    return *this;
}

String& String::operator=(std::string&& text) noexcept
{
    std::string::operator=(std::move(text));
    return *this;
}

String& String::operator=(const GlobalUniqueId& id)
{
    if (!id.ToString(*this))
        clear();
    return *this;
}

String& String::Format(const char* format, ...)
{
    if (!format) {
        clear();
        return *this;
    }
    va_list args;
    va_start(args, format);
    // Measuring uses up an argument list, so the first pass works on a copy and the second on the
    // original.
    va_list probe;
    va_copy(probe, args);
    const int length = std::vsnprintf(nullptr, 0, format, probe);
    va_end(probe);
    if (length <= 0) {
        clear();
    } else {
        // One byte more for the terminator that vsnprintf writes: "%d" with 42 measures 2, takes 3
        // bytes and is cut back to 2. Building apart also lets an argument point into this string.
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(length));
        std::string::operator=(std::move(text));
    }
    va_end(args);
    return *this;
}

String& String::Trim()
{
    const std::size_t first = find_first_not_of(' ');
    if (first == npos) {
        clear();
        return *this;
    }
    const std::size_t last = find_last_not_of(' ');
    std::string::operator=(substr(first, last - first + 1));
    return *this;
}

String& String::ToLower()
{
    // tolower takes only unsigned char values or EOF; a negative char would be undefined.
    for (char& c : *this)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return *this;
}

}  // namespace ctl
