/*
 * Turns result codes into text by a linear search of a fixed table, with the number in hexadecimal
 * as the fallback, and builds bus error names from that text.
 */
#include "platform/automation/HResult.h"

#include <cstdio>

namespace platform::automation {

namespace {

struct Named {
    std::uint32_t result;
    const char* name;
};

constexpr Named kNames[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {E_ABORT, "E_ABORT"},
    {E_FAIL, "E_FAIL"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_ACCESSDENIED, "E_ACCESSDENIED"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
    {CO_E_SERVER_STOPPING, "CO_E_SERVER_STOPPING"},
    {RPC_E_DISCONNECTED, "RPC_E_DISCONNECTED"},
};

}  // namespace

std::string HResultName(std::uint32_t result)
{
    for (const auto& named : kNames)
        if (named.result == result)
            return named.name;
    // The fallback needs 19 bytes: 10 for HRESULT_0x, 8 for the padded digits and 1 for the
    // terminator, so nothing is cut.
    char text[32];
    std::snprintf(text, sizeof text, "HRESULT_0x%08X", static_cast<unsigned>(result));
    return text;
}

std::string ErrorName(const std::string& prefix, std::uint32_t result)
{
    return prefix + HResultName(result);
}

}  // namespace platform::automation
