#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "platform/conferencing/ConferenceManager.h"
#include "platform/conferencing/Endpoint.h"

namespace conferencing {

// The name the client creates the conference manager by.
inline constexpr char ConferenceManagerProgId[] = "ZARA3.ConferenceManager";

// Makes the endpoint of each new conference manager; it may give none (no
// conferencing application on this computer).
using EndpointMaker = std::function<std::shared_ptr<Endpoint>()>;

// The kit's objects made by name, as a client that binds late does. An
// unknown name, or no endpoint, gives no object.
std::unique_ptr<ConferenceManager> CreateConferenceManager(const QString& progId);

// Replaces the endpoint maker for the managers made from now on; an empty maker
// restores the built-in one. The built-in endpoint is ready at once and never
// rings, until the suite's own H.323 endpoint takes its place.
void SetEndpointMaker(EndpointMaker maker);

}  // namespace conferencing
