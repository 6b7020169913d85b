/*
 * Writes each text to standard error as one prefixed line.
 */
#include "interface/DebugOutput.h"

#include <cstdio>

void DebugOutput(const char* text)
{
    std::fprintf(stderr, "Glimra: %s\n", text);
}
