#pragma once

#include <cstddef>
#include <cstdint>

#include "ctl/Internet.h"
#include "ctl/String.h"

namespace ctl {

// A one-call HTTP/1.0 GET for the small directory pages. Every failure is a
// result code; nothing is thrown.
class HttpRequest : public Internet {
public:
    enum Result {
        StatusNotOk = 0,       // answered with a status other than 200; body not read
        Succeeded = 1,         // the whole body has been appended
        NoSession = 2,
        BadUrl = 3,
        ConnectFailed = 4,
        OpenRequestFailed = 5,
        AddHeadersFailed = 6,
        SendFailed = 7,        // no complete answer head arrived
        QueryStatusFailed = 8, // the answer did not start with a readable status line
        ReadFailed = 9,        // what was read so far stays appended
        BodyTooLarge = 10,     // the body is longer than the limit; `body` is left as it was
    };

    // The longest body a request takes unless told otherwise: far more than any
    // directory page, far less than a server could make a client swallow.
    static constexpr std::size_t DefaultBodyLimit = std::size_t{4} << 20;

    // Waits that end a request: reaching the server, and the whole exchange.
    struct Timeouts {
        long connectMs = 10000;
        long totalMs = 30000;
    };

    HttpRequest();

    // Fetches the URL and appends the page body to `body`. The port written in
    // the URL wins over `port`; an https URL without a port uses 443.
    int Get(const char* url, String& body, std::uint16_t port);

    void SetTimeouts(const Timeouts& timeouts) { timeouts_ = timeouts; }
    // The longest body this request object takes, in bytes as they arrive.
    void SetBodyLimit(std::size_t bytes) { bodyLimit_ = bytes; }
    // The limit of request objects made from now on (DefaultBodyLimit at first).
    static void SetDefaultBodyLimit(std::size_t bytes);

private:
    Timeouts timeouts_;
    std::size_t bodyLimit_;
};

}  // namespace ctl
