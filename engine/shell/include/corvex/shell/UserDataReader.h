#pragma once

#include <functional>

namespace platform::automation {
class Object;
class Server;
}  // namespace platform::automation

namespace corvex {

class Recordset;

// Makes the read-only user-data object of the cache row on which the recordset
// stands (with the row's online status when asked), holding no reference yet;
// nullptr when it cannot be made. The directory objects hand out what it makes.
using UserDataReader = std::function<platform::automation::Object*(
    platform::automation::Server& server, const Recordset& rows, bool withOnlineStatus)>;

}  // namespace corvex
