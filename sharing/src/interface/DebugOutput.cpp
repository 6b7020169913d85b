/*
 * Writes each text as one prefixed line to standard error.
 */
#include "glimra/interface/DebugOutput.h"

#include <cstdio>

namespace glimra {

void DebugOutput(const char* text)
{
    std::fprintf(stderr, "Glimra: %s\n", text);
}

}  // namespace glimra
