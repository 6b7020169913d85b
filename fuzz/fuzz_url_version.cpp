// URLs of directory servers and version texts both come from servers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ctl/HttpRequest.h"
#include "ctl/VersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ctl::String text(std::string(reinterpret_cast<const char*>(data), size));
    static ctl::HttpRequest request;
    ctl::String host;
    ctl::String path;
    if (request.CrackUrl(text.c_str(), host, path) && (path.empty() || path[0] != '/'))
        __builtin_trap();
    ctl::VersionInfo version;
    version.Set(text);
    return 0;
}
