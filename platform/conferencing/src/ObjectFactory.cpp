/*
 * Makes a conference manager by name, ignoring case, on an endpoint from the replaceable maker or,
 * while none is set, on a SilentEndpoint.
 */
#include "platform/conferencing/ObjectFactory.h"

#include "SilentEndpoint.h"

namespace conferencing {

namespace {

// A static inside the function is built on first use, so a maker can be set during start-up too.
EndpointMaker& Maker()
{
    static EndpointMaker maker;
    return maker;
}

}  // namespace

std::unique_ptr<ConferenceManager> CreateConferenceManager(const QString& progId)
{
    if (progId.compare(QLatin1String(ConferenceManagerProgId), Qt::CaseInsensitive) != 0) {
        return nullptr;
    }
    std::shared_ptr<Endpoint> endpoint = Maker() ? Maker()() : std::make_shared<SilentEndpoint>();
    if (!endpoint) {
        return nullptr;
    }
    return std::make_unique<ConferenceManager>(std::move(endpoint));
}

void SetEndpointMaker(EndpointMaker maker)
{
    Maker() = std::move(maker);
}

}  // namespace conferencing
