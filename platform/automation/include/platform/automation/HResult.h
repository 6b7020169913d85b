#pragma once

#include <cstdint>
#include <string>

namespace platform::automation {

// The results of automation calls, with the values the suite's callers know.
enum HResult : std::uint32_t {
    S_OK = 0,
    S_FALSE = 1,
    E_NOTIMPL = 0x80004001,
    E_NOINTERFACE = 0x80004002,
    E_POINTER = 0x80004003,
    E_ABORT = 0x80004004,
    E_FAIL = 0x80004005,
    E_UNEXPECTED = 0x8000FFFF,
    E_ACCESSDENIED = 0x80070005,
    E_OUTOFMEMORY = 0x8007000E,
    E_INVALIDARG = 0x80070057,
    CLASS_E_CLASSNOTAVAILABLE = 0x80040111,
    CO_E_SERVER_STOPPING = 0x80080008,
    RPC_E_DISCONNECTED = 0x80010108,
};

// The name of a result ("E_POINTER"); "HRESULT_0x%08X" for one the table lacks.
std::string HResultName(std::uint32_t result);

// The D-Bus error name of a failed result: the prefix followed by its name.
std::string ErrorName(const std::string& prefix, std::uint32_t result);

}  // namespace platform::automation
