#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ctl/GlobalUniqueId.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "ctl/XMLDocument.h"

namespace ctl {

// A parsed form of a document for a reader that looks up many values in one
// document, such as a cache writer reading every entry of a directory answer.
// The document's GetValue searches the whole text for each name; the index
// reads the text once and keeps where each tag first opens, so a lookup costs
// the length of its value, not of the document.
//
// Lookups answer exactly as the document's GetValue: the value of the first
// opening tag of the name, up to the first closing tag behind it, unescaped and
// read as the type asks; the same XMLException when a tag is missing.
//
// The index refers to the document's text: the document must outlive it and
// stay unchanged while it is used. An index is used by one thread at a time:
// it remembers where the last lookup ended, so that values read in the order
// of the text are found where the last one ended without a table lookup.
class XMLDocumentIndex {
public:
    explicit XMLDocumentIndex(const XMLDocument& document);
    XMLDocumentIndex(const XMLDocumentIndex&) = delete;
    XMLDocumentIndex& operator=(const XMLDocumentIndex&) = delete;

    void GetValue(std::string_view name, String& value) const;
    void GetValue(std::string_view name, bool& value) const;
    void GetValue(std::string_view name, std::uint32_t& value) const;
    void GetValue(std::string_view name, std::int32_t& value) const;
    void GetValue(std::string_view name, std::uint16_t& value) const;
    void GetValue(std::string_view name, double& value) const;
    void GetValue(std::string_view name, GlobalUniqueId& value) const;
    void GetValue(std::string_view name, MemoryBuffer& value) const;

private:
    template <typename T>
    void ReadTyped(std::string_view name, T& value) const;

    // The offset of the first < of the tag with that text between < and >, or
    // none.
    bool FindTag(std::string_view name, std::size_t* offset) const;
    std::string_view TagText(std::size_t tag) const;

    // One opening tag, text_.substr(offset + 1, length), in text order;
    // first when no tag of the same text comes before it.
    struct Tag {
        std::uint32_t offset;
        std::uint32_t length;
        bool first;
    };
    // The first tag of one text, by the text's hash.
    struct Slot {
        std::size_t hash = 0;
        std::uint32_t tag = kEmpty;
    };
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    const XMLDocument& document_;
    std::string_view text_;
    // Open addressing in one block, so that a lookup touches the block once
    // and then the text where the value lies; the first tag of each text only.
    std::vector<Tag> tags_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    // The tag behind the one the last lookup found.
    mutable std::size_t next_ = 0;
};

}  // namespace ctl
