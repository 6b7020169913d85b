#pragma once

#include <string>
#include <string_view>

namespace ctl {

struct GlobalUniqueId;

// The library's byte string: 8-bit characters with value semantics. It is a
// std::string, so every standard operation works on it; it adds the few helpers
// the engine's text forms rest on.
class String : public std::string {
public:
    using std::string::string;

    String() = default;
    // An absent text gives the empty string.
    String(const char* text) : std::string(text ? text : "") {}
    String(const std::string& text) : std::string(text) {}
    String(std::string&& text) noexcept : std::string(std::move(text)) {}
    explicit String(std::string_view text) : std::string(text) {}

    String& operator=(const char* text);
    String& operator=(const std::string& text);
    String& operator=(std::string&& text) noexcept;
    // The 36-character text of the GUID; the empty string when formatting fails.
    String& operator=(const GlobalUniqueId& id);

    // printf-style formatting; replaces the content with the complete text.
    String& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Removes leading and trailing blanks (character 32 only; tabs, CR and LF stay).
    String& Trim();
    // Lower-cases every character with the C library's rule.
    String& ToLower();
};

}  // namespace ctl
