/*
 * Takes viewer messages apart without blocking. ReadMessage finds the layout for the type byte,
 * returns false until the fixed part is there, and lets the matching member read it. Members with
 * a variable part only call StartPayload; ContinuePayload then gathers the bytes, over several
 * calls if need be, and passes the result on. While payload_ is not None, the stream stands inside
 * a message and no type byte is looked for.
 */
#include "ServerMessageReader.h"

#include <array>

#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/PixelFormat.h"
#include "glimra/protocol/InStream.h"
#include "glimra/protocol/ServerMessageHandler.h"
#include "glimra/protocol/StreamCodes.h"
#include "glimra/protocol/StreamFormat.h"

namespace glimra {

const ServerMessageReader::Layout* ServerMessageReader::FindLayout(uint8_t type)
{
    // Indexed by type byte, so the order of the entries matters. Each length leaves out the type
    // byte and must equal what the member reads.
    static const std::array<Layout, 7> layouts = {{
        /* 0 SetPixelFormat */ {3 + PixelFormat::kWireSize, &ServerMessageReader::ReadSetPixelFormat},
        /* 1 undefined */ {0, nullptr},
        /* 2 SetEncodings */ {1 + 2, &ServerMessageReader::ReadSetEncodings},
        /* 3 FramebufferUpdateRequest */ {1 + 8, &ServerMessageReader::ReadFramebufferUpdateRequest},
        /* 4 KeyEvent */ {1 + 2 + 4, &ServerMessageReader::ReadKeyEvent},
        /* 5 PointerEvent */ {1 + 4, &ServerMessageReader::ReadPointerEvent},
        /* 6 ClientCutText */ {3 + 4, &ServerMessageReader::ReadClientCutText},
    }};
    if (type >= layouts.size() || layouts[type].read == nullptr) return nullptr;
    return &layouts[type];
}

ServerMessageReader::ServerMessageReader(ServerMessageHandler& handler, InStream& in) : handler_(handler), in_(in) {}

bool ServerMessageReader::ReadClientInit()
{
    if (in_.Check(1, 1, false) == 0) return false;
    bool shared = in_.ReadU8() != 0;
    EndMessage();
    handler_.ClientInit(shared);
    return true;
}

bool ServerMessageReader::ReadMessage()
{
    if (payload_ != Payload::None) return ContinuePayload();

    if (in_.Check(1, 1, false) == 0) return false;
    // Only looked at, not taken: if the fixed part is incomplete, the next call has to find the
    // type again.
    uint8_t type = *in_.Ptr();
    const Layout* layout = FindLayout(type);
    if (layout == nullptr) throw GlimraException(GlimraException::kLogicalError, kSharerUnknownMessage);
    // The fixed part is taken only once it is buffered whole, so that nothing
    // below waits for bytes.
    if (in_.Check(1 + layout->fixedLength, 1, false) == 0) return false;
    in_.Advance(1);
    (this->*layout->read)();
    // The variable part may be buffered already, so it is tried at once.
    return payload_ == Payload::None || ContinuePayload();
}

void ServerMessageReader::StartPayload(Payload kind, size_t length)
{
    payload_ = kind;
    payloadLeft_ = length;
    payloadBytes_.clear();
    // The extra byte leaves room for the terminator added to a cut text. Skipped text is never
    // stored and needs no space.
    if (kind != Payload::SkippedCutText) payloadBytes_.reserve(length + 1);
}

bool ServerMessageReader::ContinuePayload()
{
    while (payloadLeft_ > 0) {
        size_t n = in_.Check(1, payloadLeft_, false);
        if (n == 0) return false;
        if (payload_ != Payload::SkippedCutText) payloadBytes_.insert(payloadBytes_.end(), in_.Ptr(), in_.Ptr() + n);
        in_.Advance(n);
        payloadLeft_ -= n;
    }

    Payload kind = payload_;
    // Reset before the handler runs, so that the reader is between messages even if the handler
    // throws.
    payload_ = Payload::None;
    switch (kind) {
    case Payload::Encodings: {
        std::vector<int32_t> encodings(payloadBytes_.size() / 4);
        for (size_t i = 0; i < encodings.size(); ++i) {
            const uint8_t* p = &payloadBytes_[i * 4];
            // Each encoding is big-endian and was gathered as bytes, since an arrival may end
            // inside one.
            encodings[i] = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                                static_cast<uint32_t>(p[2]) << 8 | p[3]);
        }
        EndMessage();
        handler_.SetEncodings(static_cast<int>(encodings.size()), encodings.data());
        break;
    }
    case Payload::CutText: {
        size_t length = payloadBytes_.size();
        // Added after length is taken, so the handler's count excludes the terminator.
        payloadBytes_.push_back(0);
        EndMessage();
        handler_.ClientCutText(reinterpret_cast<const char*>(payloadBytes_.data()), length);
        break;
    }
    case Payload::SkippedCutText:
    case Payload::None:
        break;
    }
    payloadBytes_.clear();
    return true;
}

void ServerMessageReader::ReadSetPixelFormat()
{
    in_.Skip(3);
    PixelFormat format;
    format.Read(in_);
    EndMessage();
    handler_.SetPixelFormat(format);
}

void ServerMessageReader::ReadSetEncodings()
{
    in_.Skip(1);
    uint16_t count = in_.ReadU16();
    // At most 65535 * 4 = 262140 bytes; a count of 0 completes at once with an empty list.
    StartPayload(Payload::Encodings, size_t{count} * 4);
}

void ServerMessageReader::ReadFramebufferUpdateRequest()
{
    bool incremental = in_.ReadU8() != 0;
    int x = in_.ReadU16();
    int y = in_.ReadU16();
    int width = in_.ReadU16();
    int height = in_.ReadU16();
    EndMessage();
    handler_.FramebufferUpdateRequest(Rect(x, y, x + width, y + height), incremental);
}

void ServerMessageReader::ReadKeyEvent()
{
    bool down = in_.ReadU8() != 0;
    in_.Skip(2);
    uint32_t key = in_.ReadU32();
    EndMessage();
    handler_.KeyEvent(key, down);
}

void ServerMessageReader::ReadPointerEvent()
{
    int buttonMask = in_.ReadU8();
    int x = in_.ReadU16();
    int y = in_.ReadU16();
    EndMessage();
    handler_.PointerEvent(x, y, buttonMask);
}

void ServerMessageReader::ReadClientCutText()
{
    in_.Skip(3);
    uint32_t length = in_.ReadU32();
    // A text over the limit is still counted off, so the stream stays in step, but its bytes are
    // dropped and the handler hears nothing.
    StartPayload(length <= kMaxCutTextLength ? Payload::CutText : Payload::SkippedCutText, length);
}

}  // namespace glimra
