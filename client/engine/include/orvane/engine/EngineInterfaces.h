#pragma once

// The proxies that qdbusxml2cpp makes from the engine's interface files, under
// one short namespace: corvexapi::ICorvex, corvexapi::IHomeConnection, ...
#include "orvane/engine/IApplicationSharingProxy.h"
#include "orvane/engine/IClassFactoryProxy.h"
#include "orvane/engine/ICommunicationCenterProxy.h"
#include "orvane/engine/IConferenceDataProxy.h"
#include "orvane/engine/IConferenceManagerProxy.h"
#include "orvane/engine/IConferenceParticipantProxy.h"
#include "orvane/engine/IConferencingDeviceProxy.h"
#include "orvane/engine/IContactCenterGroupsProxy.h"
#include "orvane/engine/IContactCenterProxy.h"
#include "orvane/engine/ICorvexProxy.h"
#include "orvane/engine/IDepartmentProxy.h"
#include "orvane/engine/IDepartmentsProxy.h"
#include "orvane/engine/IHomeConnectionProxy.h"
#include "orvane/engine/IInboxMessageProxy.h"
#include "orvane/engine/IInboxProxy.h"
#include "orvane/engine/IOptionsProxy.h"
#include "orvane/engine/IPublicAddressBookProxy.h"
#include "orvane/engine/IRingToneDataProxy.h"
#include "orvane/engine/ISecuredOptionsProxy.h"
#include "orvane/engine/IStatusProxy.h"
#include "orvane/engine/IMediaMixerProxy.h"
#include "orvane/engine/IUnknownProxy.h"
#include "orvane/engine/IUserDataProxy.h"
#include "orvane/engine/_ICorvexEventsProxy.h"

namespace corvexapi = com::velmora::CorvexAPI;

namespace engine {

// The engine's well-known bus name and the path of its class objects.
inline constexpr char BusName[] = "com.velmora.CorvexAPI";
inline constexpr char FactoryPath[] = "/com/velmora/CorvexAPI";
// Prefix of the errors into which the engine turns its failed results.
inline constexpr char ErrorPrefix[] = "com.velmora.CorvexAPI.Error.";
// The path an object getter answers with when it has no object to give.
inline constexpr char NoObjectPath[] = "/";

}  // namespace engine
