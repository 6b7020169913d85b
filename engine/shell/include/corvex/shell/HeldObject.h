#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "corvex/interfaces/IUnknown_adaptor.h"
#include "platform/automation/Object.h"
#include "platform/automation/Server.h"

namespace corvex {

// What the sign-in, status, user-data and sharing objects share on the bus: a
// path below the server's root, IUnknown.Release for the caller's reference,
// and the check that a caller holds the object before a method or a property
// put changes anything. Property reads reach an object through the bus's
// properties interface, which names no caller; they answer anyone.
//
// IUnknown.Release hides Object::Release in the derived classes: code of the
// engine gives back its own references with ReleaseReference.
template <typename... Adaptors>
class HeldObject : public platform::automation::Object,
                   public sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IUnknown_adaptor, Adaptors...> {
public:
    void ReleaseReference() { platform::automation::Object::Release(); }

protected:
    using Bus = sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IUnknown_adaptor, Adaptors...>;

    HeldObject(platform::automation::Server& server, std::string_view kind, std::uint64_t number)
        : platform::automation::Object(server, server.MakePath(kind, number)), Bus(server.Connection(), Path())
    {
        // An interface without members (IOutgoingConnection) is still one of
        // the object's: introspection lists it.
        (this->getObject().setInterfaceFlags(Adaptors::INTERFACE_NAME, sdbus::Flags{}), ...);
        this->registerAdaptor();
    }
    ~HeldObject() override { this->unregisterAdaptor(); }

    std::string Caller() { return platform::automation::Server::Caller(this->getObject()); }
    // Fails the call being served unless its caller holds this object.
    void CheckCaller() { Owner().CheckHolder(*this, Caller()); }
    // A getter's result: the caller gets a reference to the object.
    sdbus::ObjectPath HandOut(platform::automation::Object& object)
    {
        Owner().HandOut(object, Caller());
        return sdbus::ObjectPath(object.Path());
    }
    [[noreturn]] void Fail(std::uint32_t result, const std::string& message = {}) { Owner().Fail(result, message); }

private:
    void Release() override { Owner().ReleaseFor(*this, Caller()); }
};

// A counted reference that an engine object keeps to another one.
template <typename T>
class Counted {
public:
    Counted() = default;
    explicit Counted(T* object) : object_(object)
    {
        if (object_)
            object_->AddRef();
    }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    ~Counted() { Reset(); }

    void Reset(T* object = nullptr)
    {
        if (object)
            object->AddRef();
        T* old = std::exchange(object_, object);
        if (old)
            old->ReleaseReference();
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace corvex
