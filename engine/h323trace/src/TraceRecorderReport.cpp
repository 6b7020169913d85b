#include "h323trace/TraceRecorderReport.h"

namespace h323 {

// Out of line, so that the class's type information lives here once and the log
// file device recognises reports built anywhere.
TraceRecorderReport::~TraceRecorderReport() = default;

}  // namespace h323
