#pragma once

#include <exception>
#include <string>
#include "glimra/interface/Export.h"

namespace glimra {

// The library's error of protocol and logic. The category names the kind of
// error in the library's log enumeration (36 is the logical error); the code is
// the number of the place that threw.
class GLIMRA_API GlimraException : public std::exception {
public:
    static constexpr int kLogicalError = 36;

    GlimraException(int category, int code);

    int Category() const noexcept { return category_; }
    int Code() const noexcept { return code_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    int category_;
    int code_;
    std::string text_;
};

}  // namespace glimra
