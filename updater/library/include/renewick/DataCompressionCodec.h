#pragma once

#include "ctl/List.h"
#include "ctl/MemoryBuffer.h"
#include "renewick/FileData.h"

namespace ctl {

// A block compressor for buffers, whole files and upgrade archives. Every
// operation answers false instead of throwing.
//
// A compressed file is a row of blocks {2-byte little-endian length B, B bytes
// of one complete zlib stream}. An archive is a 2-byte file count N, N names
// {2-byte length L, L bytes; a NUL ends the name early}, then one body per name:
// blocks as above ended by a block length of 0.
class DataCompressionCodec {
public:
    enum Mode { None = 0, Compression = 1, Decompression = 2, Both = 3 };

    virtual ~DataCompressionCodec() = default;

    virtual bool Initialize(int mode) = 0;
    virtual void Uninitialize() = 0;
    virtual bool CompressFile(const char* source, const char* destination) = 0;
    virtual bool Compress(const MemoryBuffer& input, MemoryBuffer& output) = 0;
    virtual bool DecompressFile(const char* source, const char* destination) = 0;
    virtual bool Decompress(const MemoryBuffer& input, MemoryBuffer& output) = 0;
    // Appends one entry per archived name, in archive order; on failure the
    // list is cleared.
    virtual bool ListArchive(const char* archive, List<FileData>& files) = 0;
};

}  // namespace ctl
