/*
 * Builds trace messages and dispatches them to the report centre. Trace formats its text and hands
 * the pieces of the line to PostTrace, which joins them, adds the closing NUL and dispatches the
 * report on the caller's thread.
 */
#include "h323trace/Trace.h"

#include <cstdarg>
#include <cstdio>

#include "ctl/MemoryBuffer.h"
#include "ctl/ReportCenter.h"
#include "ctl/String.h"
#include "h323trace/TraceRecorder.h"
#include "h323trace/TraceRecorderReport.h"

namespace h323 {

void PostTrace(std::initializer_list<std::string_view> pieces)
{
    // Comes before the dispatch, so that the recorder is already registered when the first message
    // goes out.
    TraceRecorder::Instance();

    // The pieces join without NULs of their own: the text stays one text for
    // every device, and only its end is marked.
    std::size_t length = 1;
    // Sums the sizes on top of one for the NUL: pieces of 2 and 3 characters reserve 6.
    for (std::string_view piece : pieces)
        length += piece.size();
    ctl::MemoryBuffer message;
    message.Reserve(static_cast<std::uint32_t>(length));
    for (std::string_view piece : pieces)
        message.Append(piece.data(), static_cast<std::uint32_t>(piece.size()));
    const char end = '\0';
    message.Append(&end, 1);

    ctl::ReportCenter::Dispatch(TraceRecorderReport(message));
}

void Trace(const char* category, const char* where, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    // Measuring uses up an argument list, so it works on a copy and leaves the original for the
    // formatting pass.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    ctl::String text;
    // An empty result or a formatting error leaves the text empty; the line is still posted with
    // its category and place.
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        // The size passed includes the terminating NUL; without the + 1 the last character would
        // be cut off.
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    }
    va_end(arguments);
    PostTrace({category, "\t", where, " - ", text, "\r\n"});
}

}  // namespace h323
