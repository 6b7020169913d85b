#pragma once

#include <string_view>

#include "ctl/XMLDocument.h"

// A directory page's answer read as a request document: the text from the
// page body's first '<' to its end (whatever comes before it, such as header
// lines, blanks or a byte order mark, is skipped), or no text at all when the
// body has no '<'.
class HttpResponse : public ctl::XMLDocument {
public:
    explicit HttpResponse(std::string_view body);

    // Whether the text holds a document: the header with the root element,
    // and the root closing tag behind them. Anything else (no text, an error
    // page, a cut-off answer) is no answer a caller can merge or read.
    bool IsDocument() const;
};
