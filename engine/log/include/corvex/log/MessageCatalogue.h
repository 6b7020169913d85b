#pragma once

#include <cstdint>

namespace corvex {

// The text of a result or log code: RET.DESC of a result, the text (or printf
// format) of a log line. "DEFAULT" for a code the catalogue does not know; never
// null. The texts are constants of the program.
const char* name_of(std::int32_t code);

}  // namespace corvex
