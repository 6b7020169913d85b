// The channels and codecs the capabilities create.
#include "h245/H2250LogicalChannelParameters.h"
#include "h245/TransportAddress.h"
#include "h323/G7231Capability.h"
#include "h323/H263Capability.h"
#include "h323/H323Connection.h"
#include "h323/H323Transport.h"
#include "h323/RTPChannel.h"
#include "h323trace/Trace.h"

namespace h323 {

// Finds the RTP session first and then builds the channel on it. When parameters are given, their
// own session id and media control address are used and the sessionID argument is ignored; that
// argument counts only when parameters is null.
std::unique_ptr<H323Channel> H323Capability::CreateRTPChannel(H323Connection& connection,
                                                              H323Channel::Directions direction, unsigned sessionID,
                                                              const h245::H2250LogicalChannelParameters* parameters)
{
    rtp::RTP_Session* session = nullptr;
    if (parameters) {
        session = connection.UseSession(parameters->sessionID.GetUnsignedValue(), parameters->mediaControlChannel);
    } else {
        // Without a control channel the address stays as constructed, and the session is still
        // asked for with it.
        h245::TransportAddress address;
        if (H323Transport* control = connection.GetControlChannel())
            control->FillMediaAddress(address, H323TransportIP::LocalPortValue);
        session = connection.UseSession(sessionID, address);
    }
    // The channel takes the session by reference, so a null one must end here; callers have to
    // expect a null channel.
    if (session == nullptr)
        return nullptr;
    return std::make_unique<RTPChannel>(connection, *this, direction, *session);
}

// Adds nothing of its own for audio: the channel learns which capability it serves from the *this
// that CreateRTPChannel passes on.
std::unique_ptr<H323Channel> H323AudioCapability::CreateChannel(H323Connection& connection,
                                                                H323Channel::Directions direction, unsigned sessionID,
                                                                const h245::H2250LogicalChannelParameters* parameters)
{
    return CreateRTPChannel(connection, direction, sessionID, parameters);
}

std::unique_ptr<H323Channel> H323VideoCapability::CreateChannel(H323Connection& connection,
                                                                H323Channel::Directions direction, unsigned sessionID,
                                                                const h245::H2250LogicalChannelParameters* parameters)
{
    return CreateRTPChannel(connection, direction, sessionID, parameters);
}

// Each call makes a separate codec for one direction, owned by the caller; the capability keeps no
// pointer to it.
std::unique_ptr<H323Codec> G7231Capability::CreateCodec(H323Codec::Direction direction) const
{
    return std::make_unique<G7231Codec>(direction);
}

std::unique_ptr<H323Codec> H263Capability::CreateCodec(H323Codec::Direction direction) const
{
    PostTrace({"CreateCodec\tH263Capability::CreateCodec - create the h263 video codec\r\n"});
    return std::make_unique<H263Codec>(direction);
}

}  // namespace h323
