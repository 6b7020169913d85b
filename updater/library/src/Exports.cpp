// The four entry points of libRenewick.so: class objects, unloading and the
// class's registration records.

#include <dlfcn.h>
#include <strings.h>

#include <climits>
#include <cstdlib>
#include <new>
#include <string>

#include "Update.h"
#include "platform/automation/Registration.h"
#include "platform/registry/Store.h"

namespace renewick {

using platform::automation::CLASS_E_CLASSNOTAVAILABLE;
using platform::automation::E_FAIL;
using platform::automation::E_OUTOFMEMORY;
using platform::automation::E_POINTER;
using platform::automation::S_FALSE;
using platform::automation::S_OK;

namespace {

// Stored as the default text of both program ids and of the class key.
constexpr char kDescription[] = "Update Class";

// The absolute path of this library, as the loader found it.
std::string LibraryPath()
{
    // The address of a function inside this library leads dladdr to the shared object that holds
    // it, whatever program loaded it. An empty result means the lookup failed, and
    // DllRegisterServer turns that into E_FAIL.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0 || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    // Links and relative parts are resolved so the path holds from any working directory; if
    // realpath fails, the loader's own spelling is returned, which may be relative.
    return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

// One table serves both directions. DllRegisterServer passes the library's path and
// DllUnregisterServer an empty string, so the two scripts differ in nothing but the InprocServer32
// value.
platform::automation::Script RegistrationScript(const std::string& library)
{
    const std::string classKey = std::string("CLSID\\") + kClassId;
    return {
        {kVersionedProgId, kDescription, {}, false},
        {std::string(kVersionedProgId) + "\\CLSID", kClassId, {}, false},
        {kProgId, kDescription, {}, false},
        {std::string(kProgId) + "\\CLSID", kClassId, {}, false},
        {std::string(kProgId) + "\\CurVer", kVersionedProgId, {}, false},
        {"CLSID", std::nullopt, {}, true},
        {classKey, kDescription, {}, false},
        {classKey + "\\ProgID", kVersionedProgId, {}, false},
        {classKey + "\\VersionIndependentProgID", kProgId, {}, false},
        {classKey + "\\Programmable", std::nullopt, {}, false},
        {classKey + "\\InprocServer32", library, {{"ThreadingModel", "Apartment"}}, false},
        {classKey + "\\TypeLib", kTypeLibraryId, {}, false},
    };
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HResult DllGetClassObject(const char* classId, IUpdate** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The class answers to its id and to either program id, in any letter case. The null test has
    // to come first, since strcasecmp may not be given a null pointer.
    if (!classId || (strcasecmp(classId, kClassId) != 0 && strcasecmp(classId, kProgId) != 0 &&
                     strcasecmp(classId, kVersionedProgId) != 0))
        return CLASS_E_CLASSNOTAVAILABLE;
    // No exception may cross the C boundary, so each becomes a result code. A throwing constructor
    // leaves the caller's pointer at the null set above.
    try {
        *object = new Update();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

__attribute__((visibility("default"))) HResult DllCanUnloadNow()
{
    // An object counts from the end of its constructor to the end of its destructor, so the answer
    // stays S_FALSE while a destructor still waits for a run.
    return LiveCount() == 0 ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HResult DllRegisterServer()
{
    const std::string library = LibraryPath();
    // Checked before the script is applied, so no record is written with an empty library path.
    if (library.empty())
        return E_FAIL;
    return platform::automation::ApplyScript(platform::registry::Store::Default(), RegistrationScript(library), false)
               ? S_OK
               : E_FAIL;
}

__attribute__((visibility("default"))) HResult DllUnregisterServer()
{
    return platform::automation::ApplyScript(platform::registry::Store::Default(), RegistrationScript({}), true)
               ? S_OK
               : E_FAIL;
}

}  // extern "C"

}  // namespace renewick
