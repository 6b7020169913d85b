/*
 * Translates POSIX errno values into Winsock error numbers through a linear search of a constant
 * table. Zero stays zero, and a value that the table does not list comes back as it went in, so a
 * caller can still meet a plain errno number here.
 */
#include "ctl/SocketError.h"

#include <cerrno>

namespace ctl {

namespace {

struct ErrnoMapping {
    int error;
    std::int32_t socketError;
};

// Several errno values may share one result: EPERM joins EACCES under WSAEACCES, and EPIPE joins
// ECONNRESET under WSAECONNRESET, so the translation cannot be reversed. The first matching row
// wins, which makes a second row for the same errno value dead.
constexpr ErrnoMapping ErrnoMappings[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

}  // namespace

std::int32_t SocketErrorFromErrno(int error)
{
    if (error == 0)
        return 0;
    for (const auto& mapping : ErrnoMappings)
        if (mapping.error == error)
            return mapping.socketError;
    // Nothing closer exists in the socket numbering; keep the system's number.
    return error;
}

}  // namespace ctl
