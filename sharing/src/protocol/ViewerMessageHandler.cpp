/*
 * Stores a new desktop size in the protocol parameters, and turns a server-init or colour-map
 * message that arrives at these bodies into a logical error with a code of its own.
 */
#include "glimra/protocol/ViewerMessageHandler.h"

#include "glimra/interface/GlimraException.h"
#include "glimra/protocol/StreamCodes.h"

namespace glimra {

void ViewerMessageHandler::SetDesktopSize(int width, int height)
{
    params_.width = width;
    params_.height = height;
}

void ViewerMessageHandler::ServerInit()
{
    throw GlimraException(GlimraException::kLogicalError, kServerInitNotHandled);
}

void ViewerMessageHandler::SetColourMapEntries(int /*first*/, int /*count*/, const uint16_t* /*rgb*/)
{
    throw GlimraException(GlimraException::kLogicalError, kColourMapNotHandled);
}

}  // namespace glimra
