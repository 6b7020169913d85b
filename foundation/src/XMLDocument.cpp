/*
 * Keeps a flat XML document as NUL-terminated text in its own byte buffer and finds values by
 * plain text search for their tags, without building a tree. Setters turn a value into text,
 * SetText escapes it, and Splice edits the buffer in place. Getters locate the element, unescape
 * its text and hand it to the xmltext::Read overload for the wanted type. An edit may move the
 * block, so positions are carried as offsets and text taken from the document is copied before it
 * is put back in.
 */
#include "ctl/XMLDocument.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "XMLValueText.h"
#include "ctl/Base64.h"

namespace ctl {

namespace {

constexpr std::size_t NotFound = std::string_view::npos;

// The exact texts searched for, so a tag with attributes or blanks inside it doesn't match. For
// the name Port the two take 6 and 7 characters, which is the reserve of 2 and 3 beyond the name.
struct Tags {
    String open;
    String close;
    explicit Tags(std::string_view name)
    {
        open.reserve(name.size() + 2);
        open.append("<").append(name).append(">");
        close.reserve(name.size() + 3);
        close.append("</").append(name).append(">");
    }
};

// Where a value lies: its opening tag's start, and the value text between the
// end of the opening tag and the start of the closing tag.
struct Element {
    // A start of NotFound means no opening tag; a start with a valueEnd of NotFound means the
    // opening tag is never closed. Callers test them in that order.
    std::size_t start = NotFound;
    std::size_t valueStart = NotFound;
    std::size_t valueEnd = NotFound;
};

// The first opening tag in the text wins, and the value ends at the first matching closing tag
// after it, so an element nested in another of the same name would cut the outer one short.
Element Locate(std::string_view text, const Tags& tags)
{
    Element element;
    element.start = text.find(tags.open);
    if (element.start == NotFound)
        return element;
    element.valueStart = element.start + tags.open.size();
    element.valueEnd = text.find(tags.close, element.valueStart);
    return element;
}

String ValueName(std::string_view name)
{
    return String(name);
}

// With both angle brackets replaced, a stored value can't contain anything that Locate would take
// for a tag. Quotes stay as they are, since values stand between tags and not in attributes.
String Escape(std::string_view raw)
{
    String escaped;
    escaped.reserve(raw.size());
    for (const char c : raw) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace

// A single pass that never looks again at what it has produced: "&amp;lt;" becomes "&lt;" and not
// a bracket, which makes it the exact reverse of Escape. An ampersand that starts none of the
// three entities is copied unchanged.
String xmltext::Unescape(std::string_view stored)
{
    static constexpr struct {
        std::string_view entity;
        char character;
    } Entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    String value;
    value.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size();) {
        bool replaced = false;
        if (stored[i] == '&') {
            for (const auto& e : Entities) {
                // substr shortens itself at the end of the text, so an entity cut off there simply
                // fails to match.
                if (stored.substr(i, e.entity.size()) == e.entity) {
                    value += e.character;
                    i += e.entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            value += stored[i++];
    }
    return value;
}

namespace {

std::uint32_t CheckedLength(std::size_t length)
{
    // The largest 32-bit number is refused as well, so that a length that passes can still grow by
    // one for the NUL.
    if (length >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("ctl::XMLDocument larger than 4 GiB");
    return static_cast<std::uint32_t>(length);
}

}  // namespace

XMLDocument::XMLDocument()
{
    ReserveRounded(256);
    MemoryBuffer::Append(Header.data(), static_cast<std::uint32_t>(Header.size()));
    MemoryBuffer::Append(RootOpen.data(), static_cast<std::uint32_t>(RootOpen.size()));
    MemoryBuffer::Append(RootClose.data(), static_cast<std::uint32_t>(RootClose.size()));
    *this << '\0';
}

std::string_view XMLDocument::Text() const
{
    if (size == 0)
        return {};
    // The text ends at its NUL, and never beyond size whatever a user put there.
    const char* text = reinterpret_cast<const char*>(data);
    return {text, ::strnlen(text, size)};
}

// Brings the buffer to the form that edits need: a NUL right after the text, and size counting it.
// Returns the length without the NUL. With size 10 and a NUL at offset 6, size becomes 7 and the
// result is 6.
std::uint32_t XMLDocument::Terminate()
{
    const std::size_t length = Text().size();
    // No NUL lies within size, which includes the empty buffer, so room is made for one.
    if (length == size) {
        ReserveRounded(CheckedLength(length + 1));
        data[length] = 0;
    }
    size = static_cast<std::uint32_t>(length + 1);
    return static_cast<std::uint32_t>(length);
}

// An empty buffer leaves the caller's text untouched.
void XMLDocument::GetText(String& text) const
{
    if (size != 0)
        text = String(Text());
}

// Throws when either tag is missing, and value is assigned only after both were found.
void XMLDocument::GetValue(std::string_view name, String& value) const
{
    const Tags tags(name);
    const std::string_view text = Text();
    const Element element = Locate(text, tags);
    if (element.start == NotFound)
        throw XMLException::Make(XMLException::MissingOpeningTag, ValueName(name));
    if (element.valueEnd == NotFound)
        throw XMLException::Make(XMLException::MissingClosingTag, ValueName(name));
    value = xmltext::Unescape(text.substr(element.valueStart, element.valueEnd - element.valueStart));
}

void XMLDocument::SetValue(std::string_view name, const char* value)
{
    // A null pointer is stored as an empty value.
    SetText(name, value ? std::string_view(value) : std::string_view());
}

void XMLDocument::SetValue(std::string_view name, const String& value)
{
    // The value ends at its first NUL, as every text of the document does.
    SetText(name, std::string_view(value.c_str()));
}

// Replaces removed bytes at offset at with the inserted text. The range must lie within the text,
// and inserted must not point into this document, because the reserve may move the block.
void XMLDocument::Splice(std::size_t at, std::size_t removed, std::string_view inserted)
{
    const std::uint32_t length = Terminate();
    const std::uint32_t newLength = CheckedLength(std::size_t{length} - removed + inserted.size());
    // Growth in 256-byte steps; offsets, not pointers, survive the move.
    ReserveRounded(newLength + 1);
    char* text = reinterpret_cast<char*>(data);
    // The tail moves together with its NUL, hence the length + 1. With length 10, at 4, 2 removed
    // and 5 inserted, 5 bytes move from offset 6 to 9 and size becomes 14. Source and target may
    // overlap, which memmove allows.
    std::memmove(text + at + inserted.size(), text + at + removed, length + 1 - at - removed);
    // RemoveValue passes a view whose pointer is null, which memcpy must not be given even for
    // zero bytes.
    if (!inserted.empty())
        std::memcpy(text + at, inserted.data(), inserted.size());
    size = newLength + 1;
}

void XMLDocument::SetText(std::string_view name, std::string_view raw)
{
    const Tags tags(name);
    // Escaping makes a copy, so raw may even point into this document.
    const String value = Escape(raw);
    const Element element = Locate(Text(), tags);
    if (element.start != NotFound) {
        if (element.valueEnd == NotFound)
            throw XMLException::Make(XMLException::MissingClosingTag, ValueName(name));
        // An existing element keeps its place; only the text between its tags changes.
        Splice(element.valueStart, element.valueEnd - element.valueStart, value);
        return;
    }
    // A new element goes in as the last one before the closing root tag. Without that tag the
    // document is left unchanged.
    const std::size_t rootClose = Text().find(RootClose);
    if (rootClose == NotFound)
        return;
    String tagged;
    tagged.reserve(tags.open.size() + value.size() + tags.close.size());
    tagged.append(tags.open).append(value).append(tags.close);
    Splice(rootClose, 0, tagged);
}

// Takes out the first element of that name, tags included. An element that is missing or unclosed
// is ignored, where SetText throws for an unclosed one.
void XMLDocument::RemoveValue(std::string_view name)
{
    const Tags tags(name);
    const Element element = Locate(Text(), tags);
    if (element.start == NotFound || element.valueEnd == NotFound)
        return;
    Splice(element.start, element.valueEnd + tags.close.size() - element.start, {});
}

// Copies everything between the other document's root tags to the end of this one's root. Names
// aren't merged: when both documents have a name, the element already here comes first and is the
// one that lookups find.
void XMLDocument::Append(const XMLDocument& other)
{
    // The header must be followed directly by the opening root tag, or the other document is
    // refused.
    static const String DocumentStart = String(Header) + String(RootOpen);
    const std::string_view otherText = other.Text();
    const std::size_t start = otherText.find(DocumentStart);
    const std::size_t end =
        start == NotFound ? NotFound : otherText.find(RootClose, start + DocumentStart.size());
    if (end == NotFound)
        throw XMLException::Make(XMLException::BadDocumentFormat);
    // A copy: the other document may be this one, whose block is about to move.
    const String body(otherText.substr(start + DocumentStart.size(), end - start - DocumentStart.size()));
    if (body.empty())
        return;

    const std::size_t rootClose = Text().find(RootClose);
    if (rootClose == NotFound)
        throw XMLException::Make(XMLException::BadDocumentFormat);
    Splice(rootClose, 0, body);
}

// Skips leading blanks, takes an optional sign and stops at the first non-digit; with no digits
// the result is 0. Arithmetic wraps at 32 bits instead of failing: "4294967297" gives 1, and "-1"
// gives 4294967295, which the signed reader turns back into -1.
std::uint32_t XMLDocument::ReadDecimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    return negative ? 0u - value : value;
}

void xmltext::Read(std::string_view, const String& text, String& value)
{
    value = text;
}

// Anything but "0" counts as true, so "false" and an empty text do too.
void xmltext::Read(std::string_view, const String& text, bool& value)
{
    String trimmed = text;
    value = trimmed.Trim() != "0";
}

void xmltext::Read(std::string_view, const String& text, std::uint32_t& value)
{
    value = XMLDocument::ReadDecimal(text);
}

void xmltext::Read(std::string_view, const String& text, std::int32_t& value)
{
    value = static_cast<std::int32_t>(XMLDocument::ReadDecimal(text));
}

// Keeps the low 16 bits: "65537" reads as 1.
void xmltext::Read(std::string_view, const String& text, std::uint16_t& value)
{
    value = static_cast<std::uint16_t>(XMLDocument::ReadDecimal(text));
}

// The text holds the bit pattern as two decimal halves, low half first, so a double survives the
// round trip exactly. "0 1072693248" gives 0x3FF0000000000000, which is 1.0.
void xmltext::Read(std::string_view, const String& text, double& value)
{
    const std::string_view whole(text);
    const std::size_t blank = whole.find(' ');
    const std::uint64_t low = XMLDocument::ReadDecimal(blank == NotFound ? whole : whole.substr(0, blank));
    const std::uint64_t high = XMLDocument::ReadDecimal(blank == NotFound ? whole : whole.substr(blank + 1));
    const std::uint64_t bits = (high << 32) | low;
    std::memcpy(&value, &bits, sizeof value);
}

void xmltext::Read(std::string_view, const String& text, GlobalUniqueId& value)
{
    value.FromString(text);
}

void xmltext::Read(std::string_view name, const String& text, MemoryBuffer& value)
{
    // A value that decodes to no bytes is an error here, so an empty buffer can't be read back;
    // the name serves only for the message.
    if (Base64::Decode(text, value) == 0)
        throw XMLException::Make(XMLException::EmptyBinaryValue, ValueName(name));
}

namespace {

template <typename T>
void ReadTyped(const XMLDocument& document, std::string_view name, T& value)
{
    String text;
    // The String overload is chosen here, so the typed getters below don't call themselves. If it
    // throws, value keeps its old contents.
    document.GetValue(name, text);
    xmltext::Read(name, text, value);
}

}  // namespace

void XMLDocument::GetValue(std::string_view name, bool& value) const
{
    ReadTyped(*this, name, value);
}

void XMLDocument::GetValue(std::string_view name, std::uint32_t& value) const
{
    ReadTyped(*this, name, value);
}

void XMLDocument::GetValue(std::string_view name, std::int32_t& value) const
{
    ReadTyped(*this, name, value);
}

void XMLDocument::GetValue(std::string_view name, std::uint16_t& value) const
{
    ReadTyped(*this, name, value);
}

void XMLDocument::GetValue(std::string_view name, double& value) const
{
    ReadTyped(*this, name, value);
}

void XMLDocument::GetValue(std::string_view name, GlobalUniqueId& value) const
{
    ReadTyped(*this, name, value);
}

void XMLDocument::GetValue(std::string_view name, MemoryBuffer& value) const
{
    ReadTyped(*this, name, value);
}

void XMLDocument::SetValue(std::string_view name, bool value)
{
    SetText(name, value ? "1" : "0");
}

void XMLDocument::SetValue(std::string_view name, std::uint32_t value)
{
    SetText(name, String().Format("%u", value));
}

void XMLDocument::SetValue(std::string_view name, std::int32_t value)
{
    SetText(name, String().Format("%d", value));
}

void XMLDocument::SetValue(std::string_view name, std::uint16_t value)
{
    // Widened to the unsigned int that %u expects.
    SetText(name, String().Format("%u", unsigned{value}));
}

void XMLDocument::SetValue(std::string_view name, double value)
{
    std::uint64_t bits;
    // Copies the bits rather than converting the number; the reader for double expects this order,
    // low half and then high half.
    std::memcpy(&bits, &value, sizeof bits);
    SetText(name, String().Format("%u %u", static_cast<unsigned>(bits & 0xFFFFFFFFu),
                                  static_cast<unsigned>(bits >> 32)));
}

void XMLDocument::SetValue(std::string_view name, const GlobalUniqueId& value)
{
    String text;
    value.ToString(text);
    SetText(name, text);
}

void XMLDocument::SetValue(std::string_view name, const MemoryBuffer& value)
{
    String text;
    // Base64 uses none of the characters that Escape replaces, so the encoded text is stored
    // unchanged.
    Base64::Encode(value, text);
    SetText(name, text);
}

}  // namespace ctl
