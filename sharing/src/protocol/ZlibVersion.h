#pragma once

namespace glimra {

// The zlib version text both ends hand to deflate and inflate initialisation;
// zlib checks only its major version against the library it runs with.
inline constexpr const char* kZlibVersionText = "1.1.4";

}  // namespace glimra
