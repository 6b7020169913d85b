/*
 * Composes the exception text once, at construction, from the code and the system error number.
 */
#include "glimra/interface/CriticalException.h"

namespace glimra {

CriticalException::CriticalException(int code, int systemError)
    : code_(code),
      systemError_(systemError),
      text_("CriticalException code " + std::to_string(code) + " system error " + std::to_string(systemError))
{
}

}  // namespace glimra
