#pragma once

#include <exception>
#include <string>

// The library's error of protocol and logic. The category names the kind of
// error in the library's log enumeration (36 is the logical error); the code is
// the number of the place that threw.
class GlimraException : public std::exception {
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
