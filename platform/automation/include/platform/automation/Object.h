#pragma once

#include <cstdint>
#include <string>

namespace platform::automation {

class Server;

// Base of every object that the server hands out on the bus. It counts its
// references (the clients' and those its owners inside the process hold) and
// is deleted, on the server's thread, after the last one is given back. While
// it lives it counts in the server's lock count.
//
// A derived class that registers bus interfaces (sdbus::AdaptorInterfaces)
// unregisters them in its own destructor.
class Object {
public:
    Object(Server& server, std::string path);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    void AddRef() { ++references_; }
    // The last release hands the object to the server for deletion: it goes
    // once the call being served has been answered.
    void Release();

    const std::string& Path() const { return path_; }
    Server& Owner() { return server_; }
    bool IsReleased() const { return references_ == 0; }

private:
    Server& server_;
    std::string path_;
    std::int32_t references_ = 0;
};

}  // namespace platform::automation
