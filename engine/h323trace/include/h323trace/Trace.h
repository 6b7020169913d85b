#pragma once

#include <initializer_list>
#include <string_view>

namespace h323 {

// Posts one trace message to the report centre as an h323::TraceRecorderReport:
// the pieces joined as they are, then one NUL. The message reaches every report
// device on the calling thread; the first message of the process also brings up
// the stack's trace recorder. Lines that do not follow Trace's shape (several
// pieces, other separators, banners, dumps over several lines) are posted this way.
void PostTrace(std::initializer_list<std::string_view> pieces);

// Posts the usual trace line: category, a tab, where ("Class::Operation"),
// " - ", the text formatted as printf does, CR LF.
void Trace(const char* category, const char* where, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace h323
