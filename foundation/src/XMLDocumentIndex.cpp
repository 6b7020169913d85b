#include "ctl/XMLDocumentIndex.h"

#include <cstring>
#include <functional>

#include "XMLValueText.h"
#include "ctl/XMLException.h"

namespace ctl {

XMLDocumentIndex::XMLDocumentIndex(const XMLDocument& document) : document_(document), text_(document.Text())
{
    // Every < of the text starts a candidate tag that runs to the next >. A <
    // before that > cannot start a tag whose name has neither < nor >, so the
    // candidate is dropped and the search goes on from that <. Closing tags
    // are found from their opening tags and are not kept.
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* open = static_cast<const char*>(std::memchr(begin, '<', text_.size()));
    while (open) {
        const char* close = static_cast<const char*>(std::memchr(open + 1, '>', static_cast<std::size_t>(end - open - 1)));
        if (!close)
            break;
        const auto length = static_cast<std::uint32_t>(close - open - 1);
        const char* inner = static_cast<const char*>(std::memchr(open + 1, '<', length));
        if (inner) {
            open = inner;
            continue;
        }
        if (length == 0 || open[1] != '/')
            tags_.push_back({static_cast<std::uint32_t>(open - begin), length, false});
        open = static_cast<const char*>(std::memchr(close + 1, '<', static_cast<std::size_t>(end - close - 1)));
    }

    std::size_t capacity = 16;
    while (capacity < 2 * tags_.size())
        capacity *= 2;
    slots_.resize(capacity);
    mask_ = capacity - 1;
    const std::hash<std::string_view> hash;
    for (std::size_t t = 0; t < tags_.size(); ++t) {
        Tag& tag = tags_[t];
        const std::string_view name = text_.substr(tag.offset + 1, tag.length);
        const std::size_t h = hash(name);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.tag == kEmpty) {
                slot = {h, static_cast<std::uint32_t>(t)};
                tag.first = true;
                break;
            }
            // A later tag of the same text: the first one stands.
            if (slot.hash == h && TagText(slot.tag) == name)
                break;
        }
    }
}

std::string_view XMLDocumentIndex::TagText(std::size_t tag) const
{
    return text_.substr(tags_[tag].offset + 1, tags_[tag].length);
}

bool XMLDocumentIndex::FindTag(std::string_view name, std::size_t* offset) const
{
    // Readers mostly ask for the values in the order of the text.
    if (next_ < tags_.size() && tags_[next_].first && TagText(next_) == name) {
        *offset = tags_[next_].offset;
        ++next_;
        return true;
    }
    const std::size_t h = std::hash<std::string_view>()(name);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
        const Slot& slot = slots_[i];
        if (slot.tag == kEmpty)
            return false;
        if (slot.hash == h && TagText(slot.tag) == name) {
            *offset = tags_[slot.tag].offset;
            next_ = slot.tag + 1;
            return true;
        }
    }
}

void XMLDocumentIndex::GetValue(std::string_view name, String& value) const
{
    // A name that holds < or > (or a NUL, which the document's text cannot),
    // or whose opening tag looks like a closing one, is not a tag the table
    // knows; the document searches for it as ever.
    if (name.find_first_of(std::string_view("<>\0", 3)) != std::string_view::npos ||
        (!name.empty() && name[0] == '/')) {
        document_.GetValue(name, value);
        return;
    }
    std::size_t offset = 0;
    if (!FindTag(name, &offset))
        throw XMLException::Make(XMLException::MissingOpeningTag, String(name));
    const std::size_t valueStart = offset + name.size() + 2;
    String closeTag;
    closeTag.reserve(name.size() + 3);
    closeTag.append("</").append(name).append(">");
    const std::size_t valueEnd = text_.find(closeTag, valueStart);
    if (valueEnd == std::string_view::npos)
        throw XMLException::Make(XMLException::MissingClosingTag, String(name));
    value = xmltext::Unescape(text_.substr(valueStart, valueEnd - valueStart));
}

template <typename T>
void XMLDocumentIndex::ReadTyped(std::string_view name, T& value) const
{
    String text;
    GetValue(name, text);
    xmltext::Read(name, text, value);
}

void XMLDocumentIndex::GetValue(std::string_view name, bool& value) const
{
    ReadTyped(name, value);
}

void XMLDocumentIndex::GetValue(std::string_view name, std::uint32_t& value) const
{
    ReadTyped(name, value);
}

void XMLDocumentIndex::GetValue(std::string_view name, std::int32_t& value) const
{
    ReadTyped(name, value);
}

void XMLDocumentIndex::GetValue(std::string_view name, std::uint16_t& value) const
{
    ReadTyped(name, value);
}

void XMLDocumentIndex::GetValue(std::string_view name, double& value) const
{
    ReadTyped(name, value);
}

void XMLDocumentIndex::GetValue(std::string_view name, GlobalUniqueId& value) const
{
    ReadTyped(name, value);
}

void XMLDocumentIndex::GetValue(std::string_view name, MemoryBuffer& value) const
{
    ReadTyped(name, value);
}

}  // namespace ctl
