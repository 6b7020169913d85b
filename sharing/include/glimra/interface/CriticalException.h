#pragma once

#include <exception>
#include <string>
#include "glimra/interface/Export.h"

namespace glimra {

// The library's error of resources and transport: the code of the place that
// threw and the system error number it saw (0 when it had none).
class GLIMRA_API CriticalException : public std::exception {
public:
    explicit CriticalException(int code, int systemError = 0);

    int Code() const noexcept { return code_; }
    int SystemError() const noexcept { return systemError_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    int code_;
    int systemError_;
    std::string text_;
};

}  // namespace glimra
