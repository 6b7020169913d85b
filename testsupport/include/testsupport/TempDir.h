#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A folder under the system's temporary folder that is removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The folder that the test main made for this test program; ZARNO_HOME and the
// XDG folders point below it.
const std::filesystem::path& TestHome();

// Where tests put files meant for a person to review (screenshots, dumps):
// $ZARNO_TEST_OUTPUT when set, else <build dir>/test-output.
std::filesystem::path TestOutputDir();

}  // namespace testsupport
