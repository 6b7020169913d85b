#pragma once

#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

namespace engine {

class EngineConnection;

// What the references to the objects of one engine process share: the bus, the
// engine's unique name (so that no call meant for an engine that has left can
// reach one started after it), the call time-out and whether the engine is gone.
struct EngineLink {
    QDBusConnection bus{QString()};
    QString owner;
    int timeout = 0;
    bool gone = false;
    // Told of every failed call; may be gone before the references are.
    EngineConnection* reporter = nullptr;
};

// Waits for the reply of a call without running the thread's event loop: no
// event is handled inside a call (the client's rule for engine calls, see the
// README). A failure (error reply, time-out, engine gone) is logged and
// reported and gives false.
bool AwaitReply(const EngineLink& link, QDBusPendingCall call, const QString& what);
// Reports a call that was not even sent because the engine has left the bus.
void ReportEngineGone(const EngineLink& link, const QString& what);
// Gives back one reference to the object at `path` (IUnknown.Release), without
// waiting; nothing when the engine has left.
void ReleaseObject(const EngineLink& link, const QString& path);
// Property access through org.freedesktop.DBus.Properties.
std::optional<QVariant> ReadProperty(const EngineLink& link, const QString& path, const QString& interface,
                                     const QString& name);
bool WriteProperty(const EngineLink& link, const QString& path, const QString& interface, const QString& name,
                   const QVariant& value, bool wait);

// One counted reference to an engine object of interface T (a generated proxy
// class). Copies share the reference; the last copy to go gives it back with
// IUnknown.Release, once. A default-constructed reference is "no object".
// Every call answers on the calling thread; a failed call gives the empty value
// of its result (false, empty text, 0, no object) and never throws.
template <class T>
class EngineRef {
public:
    EngineRef() = default;

    explicit operator bool() const { return m_Holder != nullptr; }
    bool IsEmpty() const { return m_Holder == nullptr; }
    QString Path() const { return m_Holder ? m_Holder->path : QString(); }
    // The generated proxy, for connecting to its signals; calls go through the members below.
    T* Proxy() const { return m_Holder ? m_Holder->proxy.get() : nullptr; }
    void Reset() { m_Holder.reset(); }
    bool SameObject(const EngineRef& other) const { return m_Holder == other.m_Holder; }

    // A member that answers with a value; nullopt when the call failed.
    template <class R, class... A, class... P>
    std::optional<R> TryCall(QDBusPendingReply<R> (T::*member)(A...), P&&... args) const
    {
        if (!Usable()) {
            return std::nullopt;
        }
        QDBusPendingReply<R> reply = (m_Holder->proxy.get()->*member)(std::forward<P>(args)...);
        if (!AwaitReply(*m_Holder->link, reply, What())) {
            return std::nullopt;
        }
        return reply.value();
    }
    // A member that answers with several values (out arguments); nullopt
    // when the call failed, else the finished reply to read them from.
    template <class R1, class R2, class... R, class... A, class... P>
    std::optional<QDBusPendingReply<R1, R2, R...>> TryCall(QDBusPendingReply<R1, R2, R...> (T::*member)(A...),
                                                           P&&... args) const
    {
        if (!Usable()) {
            return std::nullopt;
        }
        QDBusPendingReply<R1, R2, R...> reply = (m_Holder->proxy.get()->*member)(std::forward<P>(args)...);
        if (!AwaitReply(*m_Holder->link, reply, What())) {
            return std::nullopt;
        }
        return reply;
    }
    template <class R, class... A, class... P>
    R Call(QDBusPendingReply<R> (T::*member)(A...), P&&... args) const
    {
        return TryCall(member, std::forward<P>(args)...).value_or(R{});
    }

    // A member without a result; false when the call failed.
    template <class... A, class... P>
    bool Invoke(QDBusPendingReply<> (T::*member)(A...), P&&... args) const
    {
        if (!Usable()) {
            return false;
        }
        QDBusPendingReply<> reply = (m_Holder->proxy.get()->*member)(std::forward<P>(args)...);
        return AwaitReply(*m_Holder->link, reply, What());
    }

    // A member that hands out another object, with one reference for this
    // client; no object when the call failed or the engine had none to give.
    template <class U, class... A, class... P>
    EngineRef<U> Object(QDBusPendingReply<QDBusObjectPath> (T::*member)(A...), P&&... args) const
    {
        const auto path = TryCall(member, std::forward<P>(args)...);
        if (!path) {
            return {};
        }
        return EngineRef<U>::Adopt(m_Holder->link, path->path());
    }

    // Another object of the same engine at `path`, taking over the reference
    // the engine gave this client for it (an object path that an answer of
    // this object's proxy carried); no object for "/" or an empty path.
    template <class U>
    EngineRef<U> AdoptSibling(const QString& path) const
    {
        return m_Holder ? EngineRef<U>::Adopt(m_Holder->link, path) : EngineRef<U>();
    }

    // A property of the object's interface; R{} when the read failed.
    template <class R>
    R Property(const char* name) const
    {
        if (!Usable()) {
            return R{};
        }
        const auto value = ReadProperty(*m_Holder->link, m_Holder->path, T::staticInterfaceName(), name);
        return value ? value->template value<R>() : R{};
    }
    // Writes a property and waits for the engine's answer; false when it failed.
    bool SetProperty(const char* name, const QVariant& value) const
    {
        return Usable() && WriteProperty(*m_Holder->link, m_Holder->path, T::staticInterfaceName(), name, value, true);
    }
    // Writes a property without waiting; a failure is logged and reported when
    // the answer comes. Writes on one connection reach the engine in order.
    void PostProperty(const char* name, const QVariant& value) const
    {
        if (Usable()) {
            WriteProperty(*m_Holder->link, m_Holder->path, T::staticInterfaceName(), name, value, false);
        }
    }

    // Takes over the reference that the engine gave this client for `path`;
    // the NoObjectPath or an empty path is no object.
    static EngineRef Adopt(const std::shared_ptr<EngineLink>& link, const QString& path)
    {
        if (path.isEmpty() || path == QLatin1String("/")) {
            return {};
        }
        EngineRef ref;
        ref.m_Holder = std::make_shared<Holder>(link, path);
        return ref;
    }

private:
    struct Holder {
        Holder(std::shared_ptr<EngineLink> l, const QString& p)
            : link(std::move(l)), path(p), proxy(std::make_unique<T>(link->owner, path, link->bus))
        {
            proxy->setTimeout(link->timeout);
        }
        ~Holder() { ReleaseObject(*link, path); }
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

        std::shared_ptr<EngineLink> link;
        QString path;
        std::unique_ptr<T> proxy;
    };

    bool Usable() const
    {
        if (!m_Holder) {
            return false;
        }
        if (m_Holder->link->gone) {
            ReportEngineGone(*m_Holder->link, What());
            return false;
        }
        return true;
    }
    QString What() const { return QString::fromLatin1(T::staticInterfaceName()) + QLatin1String(" at ") + m_Holder->path; }

    std::shared_ptr<Holder> m_Holder;
};

}  // namespace engine
