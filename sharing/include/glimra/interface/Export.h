#pragma once

// Marks what libGlimra.so exports: the interface classes, the two error types
// and the plain-named functions the engine calls. Everything else in the
// library is built with hidden visibility and stays private to it.
#define GLIMRA_API __attribute__((visibility("default")))
