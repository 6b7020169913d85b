#pragma once

// The proxies that qdbusxml2cpp makes from the engine's interface files, under
// one short namespace: corvexapi::ICorvex, corvexapi::IHomeConnection, ...
#include "IApplicationSharingProxy.h"
#include "IClassFactoryProxy.h"
#include "ICommunicationCenterProxy.h"
#include "IConferenceDataProxy.h"
#include "IConferenceManagerProxy.h"
#include "IConferenceParticipantProxy.h"
#include "IConferencingDeviceProxy.h"
#include "IContactCenterGroupsProxy.h"
#include "IContactCenterProxy.h"
#include "ICorvexProxy.h"
#include "IDepartmentProxy.h"
#include "IDepartmentsProxy.h"
#include "IHomeConnectionProxy.h"
#include "IInboxMessageProxy.h"
#include "IInboxProxy.h"
#include "IOptionsProxy.h"
#include "IPublicAddressBookProxy.h"
#include "IRingToneDataProxy.h"
#include "ISecuredOptionsProxy.h"
#include "IStatusProxy.h"
#include "IMediaMixerProxy.h"
#include "IUnknownProxy.h"
#include "IUserDataProxy.h"
#include "_ICorvexEventsProxy.h"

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
