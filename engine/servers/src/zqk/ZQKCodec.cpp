#include "corvex/servers/zqk/ZQKCodec.h"

#include <atomic>
#include <utility>

#include "corvex/servers/zqk/ZQKCodecException.h"
#include "corvex/servers/zqk/ZQKFieldReader.h"
#include "corvex/servers/zqk/ZQKInterface.h"
#include "corvex/servers/zqk/ZQKMessageTable.h"

namespace qsp {

namespace {

// Set once before any connection exists and only read afterwards.
std::atomic<ZQKInterface*> g_handlers{nullptr};

constexpr std::uint32_t kHeaderSize = ZQKMessage::HeaderSize;

std::uint32_t LengthAt(const std::uint8_t* header) {
    std::uint32_t length = 0;
    ZQKFieldReader(header, kHeaderSize).Read(length);
    return length;
}

std::uint16_t IdOf(const ZQKMessage& message) {
    std::uint16_t id = 0;
    if (message.size >= kHeaderSize) {
        ZQKFieldReader(message.data, message.size, 4).Read(id);
    }
    return id;
}

// A length below the header or above the limit can never be completed or
// must not be waited for; the stream is lost either way.
void CheckFrameLength(std::uint32_t length) {
    if (length < kHeaderSize || length > MaxFrameLength) {
        throw ZQKCodecException::BadFrameLength(length);
    }
}

void DecipherHeaderBytes(std::uint8_t* header, ZQKCipher& codec) {
    if (!codec.DecryptBlock(header, kHeaderSize)) {
        throw ZQKCodecException(ZQKCodecException::DecryptingHeaderFailed, "Decrypting header failed.",
                                codec.LastError());
    }
}

}  // namespace

void RegisterInterface(ZQKInterface* handlers) {
    g_handlers.store(handlers, std::memory_order_release);
}

void UnregisterInterface() {
    g_handlers.store(nullptr, std::memory_order_release);
}

int SendMessage(ZQKConnection& connection, ZQKMessage& message) {
    message.Clear();
    message.Encode();
    if (ZQKCipher* codec = connection.sendCodec_.get()) {
        if (message.size < kHeaderSize || !codec->EncryptBlock(message.data, kHeaderSize)) {
            throw ZQKCodecException(ZQKCodecException::EncryptingHeaderFailed, "Encrypting header failed.",
                                    codec->LastError());
        }
        // A bare header enciphers an empty body block.
        if (!codec->EncryptBlock(message.data + kHeaderSize, message.size - kHeaderSize)) {
            throw ZQKCodecException(ZQKCodecException::EncryptingBodyFailed, "Encrypting body failed",
                                    codec->LastError());
        }
    }
    ZQKInterface* handlers = g_handlers.load(std::memory_order_acquire);
    return handlers != nullptr ? handlers->SendRaw(connection, message) : 0;
}

void DecipherHeader(ZQKMessage& message, ZQKCipher* codec) {
    if (message.size < kHeaderSize) {
        message.totalLength = 0;
        return;
    }
    if (codec != nullptr && !message.headerDeciphered) {
        DecipherHeaderBytes(message.data, *codec);
        message.headerDeciphered = true;
    }
    message.ZQKMessage::Decode();
}

int Dispatch(ZQKConnection& connection, std::unique_ptr<ZQKMessage> generic) {
    if (ZQKCipher* codec = connection.receiveCodec_.get();
        codec != nullptr && generic->totalLength > kHeaderSize && generic->size > kHeaderSize) {
        if (!codec->DecryptBlock(generic->data + kHeaderSize, generic->size - kHeaderSize)) {
            throw ZQKCodecException(ZQKCodecException::DecryptingBodyFailed, "Decrypting body failed.",
                                    codec->LastError());
        }
    }
    const std::uint16_t id = IdOf(*generic);
    const ZQKMessageType* type = FindMessageType(id);
    if (type == nullptr) {
        throw ZQKCodecException::UnknownId(id);
    }
    ZQKInterface* handlers = g_handlers.load(std::memory_order_acquire);
    if (handlers == nullptr) {
        return 0;  // no one to hand it to; the message is dropped
    }
    return type->dispatch(*handlers, connection, std::move(generic));
}

void OnBytesReceived(ZQKConnection& connection, const std::uint8_t* bytes, std::uint32_t count) {
    if (!connection.pending_) {
        connection.pending_ = std::make_unique<ZQKMessage>();
    }
    ZQKMessage& pending = *connection.pending_;
    pending.Append(bytes, count);

    if (pending.totalLength == 0) {
        DecipherHeader(pending, connection.receiveCodec_.get());
        if (pending.size < kHeaderSize) {
            return;  // the header is not complete yet
        }
    }
    // Checked on every read, so that a stream with a bad length keeps failing
    // instead of collecting bytes.
    CheckFrameLength(pending.totalLength);
    if (pending.totalLength > pending.size) {
        // More bytes are needed; the frame is collected in one block of its
        // length (bounded above) instead of growing with every read.
        pending.Reserve(pending.totalLength);
        return;
    }
    if (pending.totalLength == pending.size) {
        // Exactly one frame: it is decoded in the buffer that collected it.
        Dispatch(connection, std::move(connection.pending_));
        return;
    }

    // Several frames, or a frame and the start of the next, arrived together.
    // Each complete frame is copied out and dispatched in turn. The next
    // header is deciphered only after the frame before it was handled, since a
    // handler may install the session codecs. The consumed bytes are dropped
    // from the front once, at the end, also when something throws, so a frame
    // is never dispatched twice.
    struct Rest {
        ZQKConnection& connection;
        ZQKMessage& pending;
        std::uint32_t consumed = 0;
        std::uint32_t length = 0;  // of the frame at `consumed` once its header is read
        bool deciphered = false;   // whether that header was deciphered in place
        ~Rest() {
            pending.Erase(0, consumed);
            pending.totalLength = length;
            pending.headerDeciphered = deciphered;
            if (pending.size == 0) {
                connection.pending_.reset();
            }
        }
    } rest{connection, pending, 0, pending.totalLength, pending.headerDeciphered};

    for (;;) {
        auto frame = std::make_unique<ZQKMessage>();
        frame->Append(pending.data + rest.consumed, rest.length);
        frame->headerDeciphered = true;  // deciphered in the shared buffer
        DecipherHeader(*frame, nullptr);
        rest.consumed += rest.length;
        rest.length = 0;
        rest.deciphered = false;
        Dispatch(connection, std::move(frame));

        if (pending.size - rest.consumed < kHeaderSize) {
            return;  // nothing more, or a header not yet complete
        }
        std::uint8_t* next = pending.data + rest.consumed;
        if (ZQKCipher* codec = connection.receiveCodec_.get()) {
            DecipherHeaderBytes(next, *codec);
            rest.deciphered = true;
        }
        rest.length = LengthAt(next);
        CheckFrameLength(rest.length);
        if (rest.length > pending.size - rest.consumed) {
            return;  // the next frame is not complete yet
        }
    }
}

}  // namespace qsp
