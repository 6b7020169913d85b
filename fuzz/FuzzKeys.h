// The security codec opened on the test key pairs, for fuzzers that cipher or
// unwrap keys: the key container lives in the scratch folder, and the codec
// lets go of it before the folder is removed (exit handlers run
// last-registered first). Needs CRYPTO_FIXTURES, the folder of the pairs.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

#include "FuzzScratch.h"
#include "ctl/SecurityCodec.h"

namespace fuzzing {

inline void OpenTestKeys()
{
    namespace fs = std::filesystem;
    const fs::path& home = ScratchFolder();
    std::atexit([] { ctl::SecurityCodec::Finalize(); });
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    const fs::path container = home / "zarno" / "keys" / "Velmora";
    fs::create_directories(container);
    fs::copy_file(fs::path(CRYPTO_FIXTURES) / "exchange_key.pem", container / "exchange.pem");
    fs::copy_file(fs::path(CRYPTO_FIXTURES) / "signature_key.pem", container / "signature.pem");
    if (!ctl::SecurityCodec::Initialize(1))
        std::abort();
}

}  // namespace fuzzing
