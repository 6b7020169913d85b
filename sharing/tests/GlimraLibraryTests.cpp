// The shared library the engine links exports its interface and nothing else:
// the engine defines classes of its own under names that the library uses
// internally, and its own copy of the foundation.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace glimra {

namespace {

// The classes of the library's interface, and its plain-named entry points.
const std::set<std::string> kInterfaceClasses = {"InterfaceCore",     "CaptureInterface", "DisplayInterface",
                                                 "CaptureConnection", "GlimraException",  "CriticalException",
                                                 "StreamTransport"};
const std::set<std::string> kEntryPoints = {"StartLogging", "StopLogging", "ActivateLoggingGroup",
                                            "RegisterDisplayInterface", "UnregisterDisplayInterface"};

// The demangled names of every symbol the library defines for others, leaving
// out the weak out-of-line instances of standard library templates over the
// interface's types (glimra::WindowInfo& std::forward<...>) that an
// unoptimised build emits, and the weak type descriptors of function types
// (typeinfo for glimra::WindowInfo&& (glimra::WindowInfo&)) that the
// sanitizers' call checks add: every user of those types makes and merges its
// own.
std::vector<std::string> ExportedSymbols()
{
    const std::string command = "nm -D --defined-only --demangle '" GLIMRA_LIBRARY_PATH "'";
    std::unique_ptr<FILE, int (*)(FILE*)> output(popen(command.c_str(), "r"), pclose);
    std::vector<std::string> names;
    if (!output) return names;
    char line[4096];
    while (std::fgets(line, sizeof line, output.get()) != nullptr) {
        // "<address> <type> <name>"
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const auto first = text.find(' ');
        if (first == std::string::npos || first + 3 > text.size()) continue;
        const std::string name = text.substr(first + 3);
        const bool weak = text[first + 1] == 'W' || text[first + 1] == 'V';
        const bool templateInstance = name.rfind("glimra::", 0) == 0 && name.find(" std::") != std::string::npos;
        const bool functionType = name.rfind("typeinfo", 0) == 0 && name.find('(') != std::string::npos;
        if (weak && (templateInstance || functionType)) continue;
        names.push_back(name);
    }
    return names;
}

// The interface class a C++ symbol belongs to ("glimra::X::...", "vtable for
// glimra::X", ...), or "" when it is none.
std::string InterfaceClassOf(const std::string& symbol)
{
    const std::string prefix = "glimra::";
    const auto start = symbol.find(prefix);
    if (start == std::string::npos) return "";
    const std::string head = symbol.substr(0, start);
    if (head != "" && head != "vtable for " && head != "typeinfo for " && head != "typeinfo name for ") return "";
    const std::string rest = symbol.substr(start + prefix.size());
    const std::string name = rest.substr(0, rest.find_first_of(":( "));
    return kInterfaceClasses.contains(name) ? name : "";
}

TEST(GlimraLibrary, ExportsExactlyItsInterface)
{
    const std::vector<std::string> symbols = ExportedSymbols();
    ASSERT_FALSE(symbols.empty()) << "nm listed nothing for " << GLIMRA_LIBRARY_PATH;

    std::set<std::string> entryPoints;
    std::set<std::string> classes;
    for (const std::string& symbol : symbols) {
        EXPECT_EQ(symbol.find("ctl::"), std::string::npos) << symbol;
        if (kEntryPoints.contains(symbol)) {
            entryPoints.insert(symbol);
            continue;
        }
        const std::string owner = InterfaceClassOf(symbol);
        EXPECT_NE(owner, "") << "exported beyond the interface: " << symbol;
        classes.insert(owner);
    }
    EXPECT_EQ(entryPoints, kEntryPoints);
    for (const char* name :
         {"vtable for glimra::CaptureInterface", "vtable for glimra::DisplayInterface",
          "typeinfo for glimra::CriticalException", "glimra::CaptureConnection::m_HandleGenerator",
          "glimra::CaptureInterface::RegisterCaptureConnection()"})
        EXPECT_NE(std::find(symbols.begin(), symbols.end(), name), symbols.end()) << name;
}

TEST(GlimraLibrary, EntryPointsResolveWhenLoaded)
{
    // Kept mapped after dlclose: the library's process-lifetime objects (its
    // report centre's lock) stay reachable for the leak check at exit.
    void* library = dlopen(GLIMRA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library, nullptr) << dlerror();
    auto startLogging = reinterpret_cast<bool (*)(const char*)>(dlsym(library, "StartLogging"));
    ASSERT_NE(startLogging, nullptr);
    EXPECT_FALSE(startLogging(nullptr));
    dlclose(library);
}

}  // namespace

}  // namespace glimra
