#pragma once

#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"

namespace h323 {

// Replaces the text with CR LF and one line per 16 octets: indent blanks, the
// octets in hex (an extra blank after the eighth, a short last line padded to
// 49 characters), two blanks and the octets as characters ("." for those that
// are not graphic); then one more CR LF.
void TraceHexDump(ctl::String& output, ctl::MemoryBuffer buffer, int indent);

}  // namespace h323
