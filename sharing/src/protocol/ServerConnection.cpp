/*
 * Drives one viewer's connection on the sharer through its phases: greeting, initialisation, then
 * normal messages. SetStreams comes first, then InitialiseProtocol, and from there ProcessIncoming
 * handles one step per call and returns false when more bytes are needed. The reader calls back
 * into this class, and it is ClientInit that opens the normal phase.
 */
#include "glimra/protocol/ServerConnection.h"

#include "ServerMessageReader.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/protocol/InStream.h"
#include "glimra/protocol/OutStream.h"
#include "glimra/protocol/ServerMessageWriter.h"
#include "glimra/protocol/StreamCodes.h"

namespace glimra {

ServerConnection::ServerConnection() = default;

ServerConnection::~ServerConnection()
{
    // The reader and writer refer to the streams, so they go first.
    reader_.reset();
    writer_.reset();
    in_.reset();
    out_.reset();
}

void ServerConnection::SetStreams(std::unique_ptr<InStream> in, std::unique_ptr<OutStream> out)
{
    in_ = std::move(in);
    out_ = std::move(out);
}

void ServerConnection::InitialiseProtocol()
{
    params_.WriteGreeting(*out_);
    phase_ = kVersion;
}

bool ServerConnection::ProcessIncoming()
{
    switch (phase_) {
    case kNotStarted:
        throw GlimraException(GlimraException::kLogicalError, kSharerDataBeforeStart);
    case kVersion: {
        bool done = false;
        params_.ReadGreeting(*in_, done, false);
        if (!done) return false;
        out_->Flush();
        BeginInitialisation();
        return true;
    }
    case kInitialisation:
        return reader_->ReadClientInit();
    case kNormal:
        return reader_->ReadMessage();
    }
    return false;
}

void ServerConnection::BeginInitialisation()
{
    phase_ = kInitialisation;
    reader_ = std::make_unique<ServerMessageReader>(*this, *in_);
    writer_ = std::make_unique<ServerMessageWriter>(params_, *out_);
    // Called once reader_ and writer_ exist, so the hook may use them.
    InitialisationStarted();
}

void ServerConnection::ClientInit(bool /*shared*/)
{
    writer_->WriteServerInit();
    phase_ = kNormal;
}

void ServerConnection::SetPixelFormat(const PixelFormat& format)
{
    params_.SetPixelFormat(format);
    colourMapSent_ = true;
}

void ServerConnection::FramebufferUpdateRequest(const Rect& /*rect*/, bool /*incremental*/)
{
    // The colour map is asked for once at most, at a first request that no SetPixelFormat came
    // before.
    if (colourMapSent_) return;
    colourMapSent_ = true;
    if (!params_.pixelFormat.trueColour) ColourMapRequested();
}

}  // namespace glimra
