#pragma once

// Known-answer fixtures made by testing/data/make_fixtures.sh with the openssl command line.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/crypto/Algorithms.h"

namespace cryptotest {

inline std::filesystem::path FixtureDir()
{
    return CRYPTO_FIXTURES;
}

inline platform::crypto::Bytes ReadFixture(const std::string& name)
{
    std::ifstream in(FixtureDir() / name, std::ios::binary);
    return platform::crypto::Bytes(std::istreambuf_iterator<char>(in), {});
}

inline platform::crypto::Bytes FromHex(const std::string& hex)
{
    platform::crypto::Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(std::uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A blob with one byte set to another value, or cut to a length.
struct BlobDamage {
    const char* what;
    std::size_t at;  // the byte to set, or the length to cut to
    std::uint8_t value;
    bool cut;
    platform::crypto::Status expected;
};

inline platform::crypto::Bytes Damaged(platform::crypto::Bytes blob, const BlobDamage& damage)
{
    if (damage.cut)
        blob.resize(damage.at);
    else
        blob[damage.at] = damage.value;
    return blob;
}

inline unsigned FileMode(const std::filesystem::path& path)
{
    return unsigned(std::filesystem::status(path).permissions()) & 0777;
}

// Puts the fixture RSA keys into a key container folder as its two pairs.
inline void InstallFixtureKeys(const std::filesystem::path& container)
{
    namespace fs = std::filesystem;
    fs::create_directories(container);
    fs::copy_file(FixtureDir() / "exchange_key.pem", container / "exchange.pem",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(FixtureDir() / "signature_key.pem", container / "signature.pem",
                  fs::copy_options::overwrite_existing);
}

// RFC 6229 keystream of RC4 (16 bytes at each offset) for its 40-bit key 0102030405 and
// its 128-bit key 0102...10.
struct KeystreamRow {
    std::size_t offset;
    const char* bytes;
};

inline constexpr KeystreamRow kRfc6229Key40[] = {
    {0, "b2396305f03dc027ccc3524a0a1118a8"},    {16, "6982944f18fc82d589c403a47a0d0919"},
    {240, "28cb1132c96ce286421dcaadb8b69eae"},  {256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
    {496, "42b7d0cdd918a8a33dd51781c81f4041"},  {512, "6459844432a7da923cfb3eb4980661f6"},
    {752, "ec10327bde2beefd18f9277680457e22"},  {768, "eb62638d4f0ba1fe9fca20e05bf8ff2b"},
    {1008, "45129048e6a0ed0b56b490338f078da5"}, {1024, "30abbcc7c20b01609f23ee2d5f6bb7df"},
    {1520, "3294f744d8f9790507e70f62e5bbceea"}, {1536, "d8729db41882259bee4f825325f5a130"},
    {2032, "1eb14a0c13b3bf47fa2a0ba93ad45b8b"}, {2048, "cc582f8ba9f265e2b1be9112e975d2d7"},
    {3056, "f2e30f9bd102ecbf75aaade9bc35c43c"}, {3072, "ec0e11c479dc329dc8da7968fe965681"},
    {4080, "068326a2118416d21f9d04b2cd1ca050"}, {4096, "ff25b58995996707e51fbdf08b34d875"},
};

inline constexpr KeystreamRow kRfc6229Key128[] = {
    {0, "9ac7cc9a609d1ef7b2932899cde41b97"},    {16, "5248c4959014126a6e8a84f11d1a9e1c"},
    {240, "065902e4b620f6cc36c8589f66432f2b"},  {256, "d39d566bc6bce3010768151549f3873f"},
    {496, "b6d1e6c4a5e4771cad79538df295fb11"},  {512, "c68c1d5c559a974123df1dbc52a43b89"},
    {752, "c5ecf88de897fd57fed301701b82a259"},  {768, "eccbe13de1fcc91c11a0b26c0bc8fa4d"},
    {1008, "e7a72574f8782ae26aabcf9ebcd66065"}, {1024, "bdf0324e6083dcc6d3cedd3ca8c53c16"},
    {1520, "b40110c4190b5622a96116b0017ed297"}, {1536, "ffa0b514647ec04f6306b892ae661181"},
    {2032, "d03d1bc03cd33d70dff9fa5d71963ebd"}, {2048, "8a44126411eaa78bd51e8d87a8879bf5"},
    {3056, "fabeb76028ade2d0e48722e46c4615a3"}, {3072, "c05d88abd50357f935a63c59ee537623"},
    {4080, "ff38265c1642c1abe8d3c2fe5e572bf8"}, {4096, "a36a4c301ae8ac13610ccbc12256cacc"},
};

inline constexpr std::size_t kRfc6229Span = 4096 + 16;

}  // namespace cryptotest
