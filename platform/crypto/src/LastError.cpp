#include "Internal.h"

namespace platform::crypto {

namespace {
thread_local std::uint32_t t_lastError = 0;
}

std::uint32_t LastError()
{
    return t_lastError;
}

namespace detail {

Status Report(Status status)
{
    if (status != Status::Ok)
        t_lastError = static_cast<std::uint32_t>(status);
    return status;
}

}  // namespace detail
}  // namespace platform::crypto
