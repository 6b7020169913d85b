#include "testbed/common/DoubleSession.h"

#include "ctl/Exception.h"
#include "testbed/common/SessionHost.h"

namespace testbed {

void DoubleSession::OnClose(std::int32_t)
{
    if (!closed_.exchange(true))
        host_.RecordClose();
}

void DoubleSession::SendBytes(const void* bytes, std::uint32_t length)
{
    const auto* data = static_cast<const unsigned char*>(bytes);
    try {
        for (std::uint32_t sent = 0; sent < length;) {
            const std::int32_t count = Send(data + sent, length - sent, &io_);
            if (count <= 0)
                return;
            sent += static_cast<std::uint32_t>(count);
        }
    } catch (const ctl::Exception&) {
        Shutdown(2);
    }
}

}  // namespace testbed
