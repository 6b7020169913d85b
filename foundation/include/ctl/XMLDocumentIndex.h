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
// stay unchanged while it is used.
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

    // One opening tag's text, text_.substr(offset + 1, length), by its hash.
    struct Slot {
        std::size_t hash = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = kEmpty;
    };
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    const XMLDocument& document_;
    std::string_view text_;
    // Open addressing in one block, so that a lookup touches the block once
    // and then the text where the value lies; the first tag of each text only.
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

}  // namespace ctl
