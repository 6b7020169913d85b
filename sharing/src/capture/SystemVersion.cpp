/*
 * Builds the system version once, on first use, and derives the hook switch's initial value from
 * it.
 */
#include "glimra/capture/SystemVersion.h"

namespace glimra {

const SystemVersion& GetSystemVersion()
{
    static const SystemVersion version;
    return version;
}

std::atomic<bool>& UseHooksFlag()
{
    static std::atomic<bool> useHooks{!GetSystemVersion().isOldNT4};
    return useHooks;
}

}  // namespace glimra
