#pragma once

#include <cstdint>
#include <functional>

#include "renewick/DataCompressionCodec.h"

struct z_stream_s;

namespace ctl {

class File;

// The codec on zlib: each block is one independent zlib stream, so no state
// survives from one block to the next.
class ZLibCompressionCodec : public DataCompressionCodec {
public:
    // Decompress grows a block's output up to this many bytes.
    static constexpr std::uint32_t MaximumBlockOutput = 1u << 20;
    // UnpackArchive writes at most this many bytes in all.
    static constexpr std::uint64_t DefaultUnpackLimit = std::uint64_t(1) << 30;

    // The level is zlib's (-1 its default).
    explicit ZLibCompressionCodec(int level = -1);
    ~ZLibCompressionCodec() override;
    ZLibCompressionCodec(const ZLibCompressionCodec&) = delete;
    ZLibCompressionCodec& operator=(const ZLibCompressionCodec&) = delete;

    // Mode 1 compression, 2 decompression, 3 both; false when zlib cannot
    // start a needed stream. Another value is kept and every operation then
    // refuses.
    bool Initialize(int mode) override;
    void Uninitialize() override;
    // Input that does not shrink below the input buffer's capacity fails.
    bool Compress(const MemoryBuffer& input, MemoryBuffer& output) override;
    // Starts with five times the input's capacity and doubles while the output
    // fills it, up to MaximumBlockOutput.
    bool Decompress(const MemoryBuffer& input, MemoryBuffer& output) override;
    // Blocks of at most 32768 input bytes; an empty source gives false.
    bool CompressFile(const char* source, const char* destination) override;
    bool DecompressFile(const char* source, const char* destination) override;
    bool ListArchive(const char* archive, List<FileData>& files) override;

    // Writes every archived file below the directory (which must exist, as
    // must the folders the names go through). Names are checked before
    // anything is written: '/' and '\' both separate, and absolute names,
    // empty, "." and ".." parts, and names above 4096 bytes make the archive
    // invalid; no link is followed below the directory. Files written before a
    // failure stay.
    // The stop hook, when set, is asked before each file after the first;
    // true ends the unpacking there with false, and Stopped() tells so.
    bool UnpackArchive(const char* archive, const char* directory);
    void SetStopHook(std::function<bool()> hook) { stopHook_ = std::move(hook); }
    bool Stopped() const { return stopped_; }

    int GetMode() const { return mode_; }
    // The most UnpackArchive writes before it gives up.
    void SetUnpackLimit(std::uint64_t bytes) { unpackLimit_ = bytes; }

private:
    // The names of the archive's entries as stored (cut at a NUL); throws
    // "Invalid file format!".
    static List<String> ReadNames(File& archive);

    z_stream_s* deflate_ = nullptr;
    z_stream_s* inflate_ = nullptr;
    int mode_ = None;
    int level_;
    std::uint64_t unpackLimit_ = DefaultUnpackLimit;
    std::function<bool()> stopHook_;
    bool stopped_ = false;
};

}  // namespace ctl
