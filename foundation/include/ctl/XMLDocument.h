#pragma once

#include <cstdint>
#include <string_view>

#include "ctl/GlobalUniqueId.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "ctl/XMLException.h"

namespace ctl {

// The request and notification document: named text values, flat, under the
// root element VMXML:
//
//     <?xml version="1.0" ?><VMXML><NAME>value</NAME>...</VMXML>
//
// The buffer holds the text and its NUL; size counts both. The document never
// parses structure, it searches text: a value is found by its first opening tag
// and the first closing tag behind it. Names are case-sensitive. Values are
// stored with & < > escaped (&amp; &lt; &gt;) and read back unescaped, so no
// value can end its own element or the root early; text without those
// characters is stored byte for byte.
//
// Missing values throw XMLException (1: no opening tag, 2: no closing tag).
class XMLDocument : public MemoryBuffer {
public:
    static constexpr std::string_view Header = "<?xml version=\"1.0\" ?>";
    static constexpr std::string_view RootOpen = "<VMXML>";
    static constexpr std::string_view RootClose = "</VMXML>";

    XMLDocument();
    ~XMLDocument() override = default;

    // The whole text, header to root closing tag; the string is left unchanged
    // when the document is empty (size 0).
    virtual void GetText(String& text) const;

    void GetValue(std::string_view name, String& value) const;
    // "0" after trimming blanks is false, any other text true.
    void GetValue(std::string_view name, bool& value) const;
    void GetValue(std::string_view name, std::uint32_t& value) const;
    void GetValue(std::string_view name, std::int32_t& value) const;
    void GetValue(std::string_view name, std::uint16_t& value) const;
    // Also an OLE date: the low and high 32 bits of the IEEE 754 pattern.
    void GetValue(std::string_view name, double& value) const;
    // A text that is not 36 characters long leaves the id unchanged.
    void GetValue(std::string_view name, GlobalUniqueId& value) const;
    // Base64; the buffer is emptied first; throws number 3 when no byte results.
    void GetValue(std::string_view name, MemoryBuffer& value) const;

    // Replaces the value in place when the name exists, else appends the element
    // before the root closing tag. A text without the root closing tag is left
    // unchanged.
    void SetValue(std::string_view name, const char* value);
    void SetValue(std::string_view name, const String& value);
    void SetValue(std::string_view name, bool value);
    void SetValue(std::string_view name, std::uint32_t value);
    void SetValue(std::string_view name, std::int32_t value);
    void SetValue(std::string_view name, std::uint16_t value);
    void SetValue(std::string_view name, double value);
    void SetValue(std::string_view name, const GlobalUniqueId& value);
    void SetValue(std::string_view name, const MemoryBuffer& value);

    // Removes the element when both its tags are found; silent otherwise.
    void RemoveValue(std::string_view name);

    // Copies all values of the other document, in their order, to the end of this
    // one. Throws number 4 when either text is not a document.
    void Append(const XMLDocument& other);
    using MemoryBuffer::Append;

    // The decimal read of the value texts: leading white space, one optional sign,
    // digits up to the first other character, all modulo 2 to the 32nd.
    static std::uint32_t ReadDecimal(std::string_view text);

private:
    friend class XMLDocumentIndex;

    std::string_view Text() const;
    // Makes the buffer hold a NUL-terminated text with size counting it.
    std::uint32_t Terminate();
    void SetText(std::string_view name, std::string_view raw);
    // Replaces removed characters at the offset by the inserted text.
    void Splice(std::size_t at, std::size_t removed, std::string_view inserted);
};

}  // namespace ctl
