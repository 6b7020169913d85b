#pragma once

namespace glimra {

// Writes a line for a developer watching the library (the standard error
// stream); it is not the library's log file.
void DebugOutput(const char* text);

}  // namespace glimra
