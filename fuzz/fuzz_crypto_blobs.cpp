// Key blobs as they arrive from peers: the first byte picks what the rest is.
//   even: a PUBLICKEYBLOB imported as the peer key (bit 1: provider 2 instead of 1),
//         then a session key is wrapped with it
//   odd:  a session-key wire form unwrapped with the own exchange pair, then used
// The own pairs are the test fixtures', so seeds made from the fixture blobs unwrap.
#include <stdlib.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzKeys.h"
#include "ctl/SecurityCodec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::OpenTestKeys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const ctl::MemoryBuffer input(data + 1, std::uint32_t(size - 1));
    ctl::SecurityCodec codec;
    ctl::MemoryBuffer out;
    if ((data[0] & 1) == 0) {
        const std::uint16_t provider = (data[0] & 2) ? 2 : 1;
        if (codec.ImportKey(input, provider) && codec.GenerateSessionKey(ctl::CALG_RC4, provider))
            codec.ExportSessionKey(out);
    } else if (codec.ImportSessionKey(input)) {
        out.Append(data, std::uint32_t(size));
        if (!codec.Encrypt(out) || !codec.Decrypt(out))
            abort();
        codec.EncryptBlock(out.data, out.size);
    }
    return 0;
}
