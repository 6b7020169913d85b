// A library an upgrade registers: DllRegisterServer appends "module" to the
// file RENEWICK_TEST_MARKER names, and fails when RENEWICK_TEST_FAIL is
// "module".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern "C" __attribute__((visibility("default"))) std::int32_t DllRegisterServer()
{
    if (const char* marker = std::getenv("RENEWICK_TEST_MARKER")) {
        std::ofstream out(marker, std::ios::app);
        out << "module\n";
    }
    const char* fail = std::getenv("RENEWICK_TEST_FAIL");
    return fail && std::strcmp(fail, "module") == 0 ? static_cast<std::int32_t>(0x80004005u) : 0;
}
