/*
 * Runs the viewer's side of a connection as a state machine over one transport handle. Initialise
 * makes the streams and must come first; each ProcessNextMessage then does one step for the
 * current state. The greeting leads to BeginInitialisation, which makes the reader and writer on
 * those streams, and ServerInit opens the normal message phase.
 */
#include "glimra/viewer/ViewerConnection.h"

#include "glimra/interface/GlimraException.h"
#include "glimra/protocol/ClientMessageReader.h"
#include "glimra/protocol/ClientMessageWriter.h"
#include "glimra/protocol/InterfaceInStream.h"
#include "glimra/protocol/InterfaceOutStream.h"
#include "glimra/protocol/RectDecoder.h"
#include "glimra/protocol/StreamCodes.h"
#include "glimra/protocol/StreamWaitCallback.h"
#include "glimra/protocol/ZrleDecoder.h"

namespace glimra {

ViewerConnection::ViewerConnection(StreamTransport& transport) : transport_(transport) {}

ViewerConnection::~ViewerConnection()
{
    // The reader and writer were made with references to the streams, so they go first.
    reader_.reset();
    writer_.reset();
    in_.reset();
    out_.reset();
}

std::unique_ptr<RectDecoder> ViewerConnection::CreateDecoder()
{
    return std::make_unique<ZrleDecoder>(*in_);
}

bool ViewerConnection::Initialise(unsigned long handle)
{
    in_ = std::make_unique<InterfaceInStream>(transport_, handle);
    out_ = std::make_unique<InterfaceOutStream>(transport_, handle);
    // A viewer that can wait for bytes while handling its other work does so.
    if (auto* callback = dynamic_cast<StreamWaitCallback*>(this)) in_->SetWaitCallback(callback);
    params_.supportsLocalCursor = true;
    params_.supportsDesktopResize = true;
    shared_ = false;
    state_ = kProtocolVersion;
    return true;
}

void ViewerConnection::ProcessNextMessage()
{
    switch (state_) {
    case kUninitialised: throw GlimraException(GlimraException::kLogicalError, kViewerDataBeforeStart);
    case kProtocolVersion: ProcessVersion(); return;
    case kInitialisation: reader_->ReadServerInit(); return;
    case kNormal: reader_->ReadMessage(); return;
    }
    throw GlimraException(GlimraException::kLogicalError, kViewerBadState);
}

void ViewerConnection::ProcessVersion()
{
    // While the greeting is incomplete, done stays false and the state is kept, so the next call
    // goes on reading it.
    bool done = false;
    params_.ReadGreeting(*in_, done);
    if (!done) return;
    params_.WriteGreeting(*out_);
    BeginInitialisation();
}

void ViewerConnection::BeginInitialisation()
{
    state_ = kInitialisation;
    reader_ = std::make_unique<ClientMessageReader>(*this, *in_, CreateDecoder());
    writer_ = std::make_unique<ClientMessageWriter>(params_, *out_);
    // Both reader and writer exist by now, so an override may use them; it runs before the
    // client's init message is written.
    InitialisationStarted();
    writer_->WriteClientInit(shared_);
}

void ViewerConnection::ServerInit()
{
    state_ = kNormal;
}

}  // namespace glimra
