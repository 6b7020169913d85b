// The complete table of the errors the foundation library raises.
#include "ctl/FileException.h"
#include "ctl/NetworkException.h"
#include "ctl/XMLException.h"

#include <iterator>

namespace ctl {

namespace {

// One row of an error table. The key's type is a parameter so that each enumeration has its own
// tables: a SocketError cannot be looked up among the NetworkException::Error rows.
template <typename Key>
struct ErrorText {
    Key key;
    const char* text;
};

// Searches the rows in order. A key without a row gives an empty text, not null, so callers can
// build a String from the result and append to it.
template <typename Key, std::size_t N>
const char* Lookup(const ErrorText<Key> (&table)[N], Key key)
{
    for (const auto& entry : table)
        if (entry.key == key)
            return entry.text;
    return "";
}

// The first three texts end in a blank because Make appends the value's name to them; the last
// stands alone.
constexpr ErrorText<XMLException::Error> XmlErrors[] = {
    {XMLException::MissingOpeningTag, "Value Name: "},
    {XMLException::MissingClosingTag, "Value Name: "},
    {XMLException::EmptyBinaryValue, "Value Name: "},
    {XMLException::BadDocumentFormat, "Bad document format"},
};

// Each text is followed directly by the file name.
constexpr ErrorText<FileException::Error> FileErrors[] = {
    {FileException::CannotOpen, "Can not open "},
    {FileException::SeekToEndFailed, "File::SeekToEnd failed in file "},
    {FileException::WriteFailed, "File::Write failed in file "},
    {FileException::FlushFailed, "File::Flush failed in file "},
    {FileException::CloseFailed, "Error occured while closing file"},
    {FileException::ReadFailed, "File::Read failed in file "},
};

constexpr ErrorText<NetworkException::Error> NetworkErrors[] = {
    {NetworkException::CannotCreateChannel, "Can not create network channel."},
    {NetworkException::CannotBind, "Can not associate network channel to network address."},
    {NetworkException::CannotListen, "Can not put channel to listen state."},
    {NetworkException::SendTimeout, "Send timeout expired."},
    {NetworkException::ReceiveTimeout, "Receive timeout expired."},
    {NetworkException::CannotQueryReadable, "Can not query the number of readable bytes."},
    {NetworkException::TunnelNotOpen, "Internal CTL network error. Tunnel not open."},
    {NetworkException::SystemError, "System network error."},
};

// These have the same kind of second argument in Make as the errors above, so the enumeration's
// type alone picks the overload and with it the table.
constexpr ErrorText<NetworkException::SocketError> SocketErrors[] = {
    {NetworkException::CannotCreateSocket, "Can not create socket."},
    {NetworkException::CannotConnect, "Can not connect to server."},
    {NetworkException::SocketNotCreated, "Socket not created."},
    {NetworkException::CannotBindSocket, "Can not bind socket to address."},
    {NetworkException::CannotListenOnSocket, "Can not listen on socket."},
    {NetworkException::CannotAccept, "Can accept socket connection."},
    {NetworkException::ReceiveFailed, "Socket receive failed."},
    {NetworkException::SendFailed, "Socket send failed."},
};

}  // namespace

// The base class takes the type first, this constructor the message, so the arguments change
// places here.
XMLException::XMLException(const char* message, std::int32_t messageNumber, std::int32_t type,
                           const char* systemMessage, std::int32_t systemMessageNumber)
    : Exception(type, message, messageNumber, systemMessage, systemMessageNumber)
{
}

XMLException XMLException::Make(Error error, const String& valueName)
{
    String message = Lookup(XmlErrors, error);
    // A format error concerns the whole document, so a name passed with it is ignored.
    // MissingOpeningTag with the name PORT gives "Value Name: PORT" and message number 1.
    if (error != BadDocumentFormat)
        message += valueName;
    return XMLException(ErrorType, message, error);
}

FileException FileException::Make(Error error, const String& fileName, std::int32_t systemError,
                                  const String& systemMessage)
{
    // The error only picks the text; the message number is 0 for each of them, and the cause
    // travels as the system error. CannotOpen for /tmp/a with system error 2 reads "Can not open
    // /tmp/a".
    return FileException(ErrorType, String(Lookup(FileErrors, error)) + fileName, 0, systemMessage, systemError);
}

NetworkException::NetworkException(const char* message, std::int32_t messageNumber, std::int32_t type,
                                   const char* systemMessage, std::int32_t systemMessageNumber)
    : Exception(type, message, messageNumber, systemMessage, systemMessageNumber)
{
}

NetworkException NetworkException::Make(Error error, std::int32_t systemError)
{
    // Here the error's own number is the message number, and the system error goes to the system
    // part without a text.
    return NetworkException(Lookup(NetworkErrors, error), error, ErrorType, nullptr, systemError);
}

NetworkException NetworkException::Make(SocketError error, std::int32_t socketError)
{
    // Unlike the overload above, the socket error itself becomes the message number and the system
    // number stays 0: CannotConnect with 111 gives message number 111. SocketNotCreated reports 0
    // whatever was passed.
    return NetworkException(Lookup(SocketErrors, error), error == SocketNotCreated ? 0 : socketError, ErrorType,
                            nullptr, 0);
}

}  // namespace ctl
