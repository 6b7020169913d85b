/*
 * Keeps a category and a code and joins both into a text at construction.
 */
#include "glimra/interface/GlimraException.h"

namespace glimra {

GlimraException::GlimraException(int category, int code)
    : category_(category),
      code_(code),
      text_("GlimraException category " + std::to_string(category) + " code " + std::to_string(code))
{
}

}  // namespace glimra
