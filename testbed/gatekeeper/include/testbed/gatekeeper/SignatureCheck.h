#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testbed {

using Bytes = std::vector<std::uint8_t>;

// Checks a signature as the client's crypto layer makes it (PKCS#1 v1.5, the
// bytes least significant first) with the public key of a PUBLICKEYBLOB.
// `hashAlgorithm` is CALG_SSL3_SHAMD5 (the 36 bytes MD5 || SHA-1 signed bare)
// or CALG_MD5 (the MD5 digest in its DigestInfo).
bool VerifySignature(const Bytes& publicKeyBlob, std::uint32_t hashAlgorithm, const Bytes& hashValue,
                     const Bytes& signature);

// MD5 || SHA-1 of the text: the password digest a sign-in document carries.
Bytes PasswordDigest(const std::string& password);
Bytes Md5(const Bytes& data);

}  // namespace testbed
