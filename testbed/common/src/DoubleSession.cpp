#include "testbed/common/DoubleSession.h"

#include "ctl/Exception.h"
#include "testbed/common/FaultSwitch.h"
#include "testbed/common/SessionHost.h"

namespace testbed {

void DoubleSession::OnClose(std::int32_t)
{
    if (!closed_.exchange(true))
        host_.RecordClose();
}

bool DoubleSession::TakeRefusal()
{
    FaultSwitch* faults = host_.Faults();
    return faults && faults->TakeRefusal();
}

void DoubleSession::SendBytes(const void* bytes, std::uint32_t length)
{
    const auto* data = static_cast<const unsigned char*>(bytes);
    FaultSwitch* faults = host_.Faults();
    std::string garbage;
    if (faults && garbleable_ && length > 0 && faults->TakeGarble()) {
        garbage = FaultSwitch::Garbage(length);
        data = reinterpret_cast<const unsigned char*>(garbage.data());
    }
    std::lock_guard<std::mutex> guard(heldLock_);
    if (faults && faults->Stalled()) {
        held_.append(reinterpret_cast<const char*>(data), length);
        return;
    }
    if (!held_.empty()) {
        std::string earlier;
        earlier.swap(held_);
        SendNow(reinterpret_cast<const unsigned char*>(earlier.data()), static_cast<std::uint32_t>(earlier.size()));
    }
    SendNow(data, length);
}

void DoubleSession::ReleaseHeld()
{
    FaultSwitch* faults = host_.Faults();
    std::lock_guard<std::mutex> guard(heldLock_);
    if (held_.empty() || (faults && faults->Stalled()))
        return;
    std::string earlier;
    earlier.swap(held_);
    if (!Closed())
        SendNow(reinterpret_cast<const unsigned char*>(earlier.data()), static_cast<std::uint32_t>(earlier.size()));
}

void DoubleSession::SendNow(const unsigned char* data, std::uint32_t length)
{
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
