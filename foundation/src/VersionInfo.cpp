#include "ctl/VersionInfo.h"

#include <climits>
#include <cstdint>
#include <string_view>

namespace ctl {

namespace {

// The C library's atoi rule (leading blanks, an optional sign, digits), with the
// value held at the int range instead of overflowing.
int DecimalValue(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

}  // namespace

bool VersionInfo::Parse(const String& text)
{
    std::uint16_t* const parts[] = {&major, &minor, &build, &revision};
    std::size_t stored = 0;
    std::size_t pieceStart = 0;
    // The text ends at its first NUL, and one position beyond the end counts as
    // the final separator.
    const std::string_view walk(text.c_str());
    for (std::size_t i = 0; i <= walk.size(); ++i) {
        const unsigned char c = i < walk.size() ? static_cast<unsigned char>(walk[i]) : '\0';
        if (c == '.' || i == walk.size()) {
            if (stored < 4) {
                *parts[stored++] = static_cast<std::uint16_t>(
                    DecimalValue(walk.substr(pieceStart, i - pieceStart)));
                pieceStart = i + 1;
            }
            continue;
        }
        if (c > '9')
            break;
    }
    return stored >= 3;
}

void VersionInfo::Set(const String& text)
{
    if (!Parse(text))
        major = minor = build = revision = 0;
}

}  // namespace ctl
