/*
 * Makes uniquely named folders that live as long as their object, and picks the folder for review
 * output, creating it on request.
 */
#include "testsupport/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarno-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal without throwing, which in a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TestOutputDir() {
    std::filesystem::path dir;
    if (const char* env = std::getenv("ZARNO_TEST_OUTPUT"); env && *env) {
        dir = env;
    } else {
        dir = std::filesystem::current_path() / "test-output";
    }
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace testsupport
