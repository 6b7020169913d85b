// The first bytes a tunnel server reads come from whoever connects to its port.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ctl/TPMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint16_t channel = 0;
    const bool taken = ctl::TPMessage::ReadOpenRequest(data, size, channel);
    // Only one whole open request opens a channel, and the one it names.
    if (taken && (size != ctl::TPMessage::FrameSize || data[0] != ctl::TPMessage::OpenRequest ||
                  channel != (data[1] | data[2] << 8)))
        __builtin_trap();

    ctl::TPMessage::Fields fields;
    if (ctl::TPMessage::Read(data, size, fields)) {
        // A frame read back is written again byte for byte, reserved bytes zero.
        const ctl::TPMessage again(fields.kind, fields.channel, fields.status);
        if (again.size != ctl::TPMessage::FrameSize || std::memcmp(again.data, data, 7) != 0)
            __builtin_trap();
        for (std::uint32_t i = 7; i < again.size; ++i)
            if (again.data[i] != 0)
                __builtin_trap();
    } else if (size >= ctl::TPMessage::FrameSize) {
        __builtin_trap();
    }
    return 0;
}
