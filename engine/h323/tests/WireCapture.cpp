/*
 * Saves a recorder's packets to a capture file for the running test, has tshark decode it, and
 * deletes it at the end unless the test failed.
 */
#include "WireCapture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

namespace h323::testing {

WireCapture::WireCapture(const testbed::WireRecorder& recorder, const std::string& name)
{
    // Null when no test is running; the name then ends without a test name. The process id keeps
    // test processes running side by side apart.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string file = name + "-" + std::to_string(::getpid()) + "-" + (test ? test->name() : "") + ".pcap";
    file_ = (std::filesystem::temp_directory_path() / file).string();
    written_ = recorder.WriteCapture(file_);
}

WireCapture::~WireCapture()
{
    if (written_ && ::testing::Test::HasFailure()) {
        std::cout << "capture kept: " << file_ << std::endl;
        return;
    }
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
}

std::vector<x691::testing::TsharkResult> WireCapture::Decode(const std::vector<std::string>& decodeAs,
                                                             const std::vector<std::string>& opaque) const
{
    if (!written_)
        return {};
    return x691::testing::TsharkOracle::DecodeCapture(file_, decodeAs, opaque, {"tcp.try_heuristic_first:TRUE"});
}

}  // namespace h323::testing
