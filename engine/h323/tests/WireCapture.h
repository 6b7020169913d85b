#pragma once

// A wire recorder's capture in a file of the temporary folder, read back by
// tshark. The file is removed when the capture goes, unless the running test
// has failed by then: a failing run keeps it for a look with tshark and
// prints where it is.
#include <string>
#include <vector>

#include "testbed/wire/WireRecorder.h"
#include "x691/testing/TsharkOracle.h"

namespace h323::testing {

class WireCapture {
public:
    // Writes the recorder's sends so far; name starts the file's name.
    WireCapture(const testbed::WireRecorder& recorder, const std::string& name);
    ~WireCapture();
    WireCapture(const WireCapture&) = delete;
    WireCapture& operator=(const WireCapture&) = delete;

    // False when nothing was recorded or the file could not be written.
    bool Written() const { return written_; }

    // tshark's reading, one result per packet. Call signalling runs on
    // ephemeral ports, where tshark finds Q.931 in TPKT only by its
    // heuristic; the heuristics are asked before the dissectors registered for
    // a port, so that a port some other protocol owns (57000 is IRC's) is not
    // read as that protocol. Nothing when the capture was not written.
    std::vector<x691::testing::TsharkResult> Decode(const std::vector<std::string>& decodeAs = {},
                                                    const std::vector<std::string>& opaque = {}) const;

private:
    std::string file_;
    bool written_ = false;
};

}  // namespace h323::testing
