#pragma once

#include <memory>

#include "glimra/protocol/OutStream.h"

namespace glimra {

// Collects bytes in memory and never passes them on; its owner reads them from
// Data() up to Length() and empties it with Clear().
class MemoryOutStream : public OutStream {
public:
    static constexpr size_t kInitialSize = 1024;

    MemoryOutStream();

    void WriteBytes(const void* data, size_t length) override;
    // Makes room for `capacity` bytes in all, so that writing up to that many
    // never moves what was written.
    void Reserve(size_t capacity);
    size_t Length() const override { return static_cast<size_t>(ptr_ - buffer_.get()); }

    const uint8_t* Data() const { return buffer_.get(); }
    void Clear() { ptr_ = buffer_.get(); }

protected:
    size_t MakeRoom(size_t itemSize, size_t itemCount) override;

private:
    std::unique_ptr<uint8_t[]> buffer_;
};

}  // namespace glimra
