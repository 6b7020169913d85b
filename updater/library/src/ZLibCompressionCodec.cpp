/*
 * Packs and unpacks files as runs of separately deflated blocks, each preceded by a two-byte
 * length, and reads archives that put a table of names before those runs. Initialize builds the
 * zlib streams for a mode and must succeed before blocks are handled; Compress and Decompress each
 * finish one block and reset their stream, so one object serves many blocks and files, one call at
 * a time. The file and archive methods read a length and its bytes, pass them through these two,
 * and write the result. File errors and bad formats travel inside as FileException and come out as
 * a false return.
 */
#include "renewick/ZLibCompressionCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ctl/File.h"
#include "ctl/FileException.h"

namespace ctl {

namespace {

constexpr std::uint32_t ReadOnlyShared = File::ReadAccess | File::ShareReadWrite;            // 0x81
constexpr std::uint32_t CreateExclusive = File::WriteAccess | File::Create | File::ShareNone;  // 0x16
constexpr std::uint32_t FileBlockInput = 32768;
constexpr std::uint32_t MaximumNameLength = 4096;

FileException Invalid(const char* message)
{
    return FileException(Report::ErrorType, String(message), 0);
}

FileException InvalidFormat()
{
    return Invalid("Invalid file format!");
}

// Reads until count bytes are in or the file ends; the number read.
std::uint32_t ReadUpTo(File& file, void* buffer, std::uint32_t count)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    // A single read may bring less than was asked for, so the loop goes on until a read gives
    // nothing; a short total therefore means the end of the file.
    std::uint32_t total = 0;
    while (total < count) {
        std::uint32_t n = file.Read(bytes + total, count - total);
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

void ReadExactly(File& file, void* buffer, std::uint32_t count)
{
    if (ReadUpTo(file, buffer, count) != count)
        throw InvalidFormat();
}

std::uint16_t ReadLength(File& file)
{
    unsigned char bytes[2];
    ReadExactly(file, bytes, 2);
    // Low byte first: the bytes 0x34 0x12 give 0x1234, whatever the byte order of the machine.
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// Only the low 16 bits are kept, so the length must not exceed 65535.
void WriteLength(File& file, std::uint32_t length)
{
    unsigned char bytes[2] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8)};
    file.Write(bytes, 2);
}

// The name with '\' turned into '/'; throws "Invalid file format!" for a name
// that is absolute or has an empty, "." or ".." part.
std::string RelativePath(const String& name)
{
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // A leading, doubled or trailing '/' shows up here as an empty part, so "/a", "a//b" and
        // "a/" are refused as well as "a/../b"; "bin\x" passes and comes back as "bin/x".
        if (part.empty() || part == "." || part == "..")
            throw InvalidFormat();
        if (slash == std::string::npos)
            return path;
        start = slash + 1;
    }
}

// Closes the file and swallows what the close throws: the failure being
// reported is the one that came first.
void CloseAfterFailure(File& file)
{
    try {
        file.Close();
    } catch (const FileException&) {
    }
}

// Opens the source for reading and creates the destination, runs the step on
// them and closes both; false when the step answers false or a file fails.
template <typename Step>
bool TransformFile(const char* source, const char* destination, Step step)
{
    File in;
    File out;
    try {
        in.Open(source, ReadOnlyShared);
        out.Open(destination, CreateExclusive);
        bool done = step(in, out);
        // The closes stay inside the try, so one that throws turns a finished step into a false
        // result.
        in.Close();
        out.Close();
        return done;
    } catch (const FileException&) {
        CloseAfterFailure(in);
        CloseAfterFailure(out);
        return false;
    }
}

}  // namespace

ZLibCompressionCodec::ZLibCompressionCodec(int level) : level_(level) {}

ZLibCompressionCodec::~ZLibCompressionCodec()
{
    Uninitialize();
}

bool ZLibCompressionCodec::Initialize(int mode)
{
    if (mode_ != None)
        Uninitialize();
    // Any other mode is recorded without a stream and reported as success; Compress and Decompress
    // then answer false.
    if (mode != Compression && mode != Decompression && mode != Both) {
        mode_ = mode;
        return true;
    }
    if (mode & Compression) {
        deflate_ = new z_stream_s{};
        if (deflateInit(deflate_, level_) != Z_OK) {
            // A stream whose init failed is freed here and its pointer cleared, so Uninitialize
            // does not end a stream that never began.
            delete deflate_;
            deflate_ = nullptr;
        }
    }
    if (mode & Decompression) {
        inflate_ = new z_stream_s{};
        if (inflateInit(inflate_) != Z_OK) {
            delete inflate_;
            inflate_ = nullptr;
        }
    }
    bool ready = (!(mode & Compression) || deflate_) && (!(mode & Decompression) || inflate_);
    if (!ready) {
        // With both directions asked for, one may have been built before the other failed; this
        // releases it.
        Uninitialize();
        return false;
    }
    mode_ = mode;
    return true;
}

void ZLibCompressionCodec::Uninitialize()
{
    // Cleared pointers and the None mode make a second call harmless, as when the destructor
    // follows an explicit call.
    if (deflate_) {
        deflateEnd(deflate_);
        delete deflate_;
        deflate_ = nullptr;
    }
    if (inflate_) {
        inflateEnd(inflate_);
        delete inflate_;
        inflate_ = nullptr;
    }
    mode_ = None;
}

bool ZLibCompressionCodec::Compress(const MemoryBuffer& input, MemoryBuffer& output)
{
    if ((mode_ != Compression && mode_ != Both) || !deflate_)
        return false;
    output.Reserve(input.capacity);
    output.size = 0;
    deflate_->next_in = input.data;
    deflate_->avail_in = input.size;
    deflate_->next_out = output.data;
    // The output is bounded by the input buffer's capacity, not by its size, so a short last block
    // in a large buffer may grow a little and still fit. A block needing more ends without
    // Z_STREAM_END and is refused.
    deflate_->avail_out = std::min(input.capacity, output.capacity);
    std::uint32_t room = deflate_->avail_out;
    int result = deflate(deflate_, Z_FINISH);
    // A stream that failed is reset too, so the next block starts clean.
    bool reset = deflateReset(deflate_) == Z_OK;
    if (result != Z_STREAM_END)
        return false;
    output.size = room - deflate_->avail_out;
    return reset;
}

bool ZLibCompressionCodec::Decompress(const MemoryBuffer& input, MemoryBuffer& output)
{
    if ((mode_ != Decompression && mode_ != Both) || !inflate_)
        return false;
    // The unpacked size is not stored, so it is guessed: a capacity of 1000 tries 5000 bytes, then
    // 10000, then 20000, up to MaximumBlockOutput. Each try inflates the block again from its
    // first byte, on a stream that was reset. The 64-bit factor keeps the product from wrapping
    // before the cap applies.
    for (std::uint64_t factor = 5;; factor *= 2) {
        auto room = static_cast<std::uint32_t>(std::min<std::uint64_t>(factor * input.capacity, MaximumBlockOutput));
        output.Reserve(room);
        output.size = 0;
        inflate_->next_in = input.data;
        inflate_->avail_in = input.size;
        inflate_->next_out = output.data;
        inflate_->avail_out = room;
        int result = inflate(inflate_, Z_FINISH);
        std::uint32_t left = inflate_->avail_out;
        bool reset = inflateReset(inflate_) == Z_OK;
        if (result == Z_STREAM_END) {
            output.size = room - left;
            return reset;
        }
        // Only a full output buffer earns a larger one; corrupt data and input
        // that ends before the stream does fail at once.
        bool full = (result == Z_OK || result == Z_BUF_ERROR) && left == 0;
        if (!full || room >= MaximumBlockOutput || !reset)
            return false;
    }
}

bool ZLibCompressionCodec::CompressFile(const char* source, const char* destination)
{
    return TransformFile(source, destination, [this](File& in, File& out) {
        MemoryBuffer block;
        MemoryBuffer compressed;
        block.Reserve(FileBlockInput);
        bool wrote = false;
        for (;;) {
            block.size = ReadUpTo(in, block.data, FileBlockInput);
            // A source of 70000 bytes gives blocks of 32768, 32768 and 4464; an empty one gives
            // none and counts as failure.
            if (block.size == 0)
                return wrote;
            if (!Compress(block, compressed))
                return false;
            WriteLength(out, compressed.size);
            out.Write(compressed);
            wrote = true;
        }
    });
}

bool ZLibCompressionCodec::DecompressFile(const char* source, const char* destination)
{
    return TransformFile(source, destination, [this](File& in, File& out) {
        MemoryBuffer block;
        MemoryBuffer plain;
        bool wrote = false;
        for (;;) {
            unsigned char length[2];
            std::uint32_t got = ReadUpTo(in, length, 2);
            // The end of the file where a length would start is the regular end; unlike in an
            // archive, no zero length closes the run.
            if (got == 0)
                return wrote;
            std::uint32_t blockLength = length[0] | length[1] << 8;
            block.Reserve(blockLength);
            block.size = ReadUpTo(in, block.data, blockLength);
            if (got != 2 || !Decompress(block, plain))
                return false;
            out.Write(plain);
            wrote = true;
        }
    });
}

List<String> ZLibCompressionCodec::ReadNames(File& archive)
{
    std::uint32_t count = ReadLength(archive);
    List<String> names;
    std::string name;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = ReadLength(archive);
        if (length > MaximumNameLength)
            throw InvalidFormat();
        name.resize(length);
        ReadExactly(archive, name.data(), length);
        // The name ends at its first NUL, if it holds one; a name left empty by this is refused by
        // the check below.
        name.resize(std::strlen(name.c_str()));
        // Called only for its throw: the list keeps the name as the archive spells it, and
        // UnpackArchive converts it again when it opens the file.
        RelativePath(name);
        names.Add(String(name));
    }
    return names;
}

bool ZLibCompressionCodec::ListArchive(const char* archive, List<FileData>& files)
{
    File file;
    try {
        file.Open(archive, ReadOnlyShared);
        for (const String& name : ReadNames(file))
            files.Add(FileData(name));
        file.Close();
        return true;
    } catch (const FileException&) {
        // On failure the caller's list is emptied, including whatever it held before the call.
        files.RemoveAll();
        CloseAfterFailure(file);
        return false;
    }
}

// Files come in the order of the name table. Those written before a stop or a failure stay in the
// directory; WorkerThread deals with that by unpacking into a fresh folder and removing it whole.
bool ZLibCompressionCodec::UnpackArchive(const char* archive, const char* directory)
{
    std::string target = directory ? directory : "";
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    File in;
    File out;
    // Cleared on each call, so that the caller can tell a stop from a failure, which both return
    // false.
    stopped_ = false;
    try {
        in.Open(archive, ReadOnlyShared);
        List<String> names = ReadNames(in);
        MemoryBuffer block;
        MemoryBuffer plain;
        std::uint64_t written = 0;
        bool first = true;
        for (const String& name : names) {
            // The hook is asked between files only, so the first file is always attempted and a
            // stop leaves no file half written.
            if (!first && stopHook_ && stopHook_()) {
                stopped_ = true;
                in.Close();
                return false;
            }
            first = false;
            out.OpenBeneath(target.c_str(), RelativePath(name).c_str(), CreateExclusive);
            for (;;) {
                std::uint32_t blockLength = ReadLength(in);
                // A zero length closes the file's run of blocks; coming first, it leaves an empty
                // file. An archive that ends before it makes ReadLength throw.
                if (blockLength == 0)
                    break;
                block.Reserve(blockLength);
                block.size = blockLength;
                ReadExactly(in, block.data, blockLength);
                if (!Decompress(block, plain))
                    throw Invalid("Failed to decompress!");
                written += plain.size;
                // The total runs over all files of the archive and is checked before the write, so
                // the block that would pass the limit never reaches the disk.
                if (written > unpackLimit_)
                    throw Invalid("Failed to decompress!");
                out.Write(plain);
            }
            out.Close();
        }
        in.Close();
        return true;
    } catch (const FileException&) {
        CloseAfterFailure(in);
        CloseAfterFailure(out);
        return false;
    }
}

}  // namespace ctl
