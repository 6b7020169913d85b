// A library an upgrade registers: DllRegisterServer appends "module" to the
// file RENEWICK_TEST_MARKER names, and fails when RENEWICK_TEST_FAIL is
// "module".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/automation/HResult.h"

// The updater calls the entry point through the declared function type, so the
// module defines it with that type.
extern "C" __attribute__((visibility("default"))) platform::automation::HResult DllRegisterServer()
{
    if (const char* marker = std::getenv("RENEWICK_TEST_MARKER")) {
        std::ofstream out(marker, std::ios::app);
        out << "module\n";
    }
    const char* fail = std::getenv("RENEWICK_TEST_FAIL");
    return fail && std::strcmp(fail, "module") == 0 ? platform::automation::E_FAIL : platform::automation::S_OK;
}
