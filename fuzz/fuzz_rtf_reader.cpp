// Feeds arbitrary bytes to the RTF reader and checks what it promises: formats
// inside their limits and valid UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/controls/RtfReader.h"

namespace {

// Checks the shape of each sequence: a lead byte of a known form, then as many continuation bytes
// as it announces. An empty string passes.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The high bits give the number of bytes to follow: 0xE2 >> 4 is 14, so two. A stray
        // continuation byte such as 0x80 matches no form and gives -1.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // The sign is tested first, since -1 cast to size_t would wrap and slip past the bound.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const RtfDocument doc = RtfReader::Read(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& paragraph : doc.paragraphs) {
        for (const auto& run : paragraph.runs) {
            if (run.format.fontSize < RtfReader::kMinFontSize || run.format.fontSize > RtfReader::kMaxFontSize ||
                run.format.color < 0 || !IsValidUtf8(run.text)) {
                std::abort();
            }
        }
    }
    return 0;
}
