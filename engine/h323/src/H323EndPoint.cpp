/*
 * Places, answers, finds and tears down the calls of an endpoint. PlaceCall and HandleIncomingCall
 * enter a new connection in active_ under the endpoint lock, then attach its transport and start
 * signalling outside it. Clearing a call only puts it in cleanupQueue_ and wakes the cleaner;
 * RemoveClearedConnections later closes, unlists and deletes it. The lock guards both lists, while
 * EnterThread and LeaveThread keep a connection alive for a thread that works on it without the
 * lock. The other hooks mostly give a default answer or do nothing.
 */
#include "h323/H323EndPoint.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <mutex>

#include "ctl/Network.h"
#include "h225/EndpointType.h"
#include "h225/H221NonStandard.h"
#include "h225/VendorIdentifier.h"
#include "LookupSeam.h"
#include "h323/H225CallThread.h"
#include "h323/H323SignalPDU.h"
#include "h323/H323T120Protocol.h"
#include "h323/H323Transport.h"
#include "h323/H323TransportAddress.h"
#include "h323/StackRandom.h"
#include "h323/TimerThread.h"
#include "h323trace/Trace.h"

namespace h323 {

namespace {

// Presence numbers of EndpointType and VendorIdentifier.
constexpr unsigned VendorField = 1;
constexpr unsigned GatekeeperField = 2;
constexpr unsigned GatewayField = 3;
constexpr unsigned McuField = 4;
constexpr unsigned TerminalField = 5;
// Counted within VendorIdentifier, unlike the numbers above, which count within EndpointType; that
// is why 0 and 1 are not in conflict with them.
constexpr unsigned ProductIdField = 0;
constexpr unsigned VersionIdField = 1;

// The process-wide call-reference counters of placed and of transferred
// calls, each started once from the stack's random source (seeded per process
// from the system's entropy) on its first use and advanced under the endpoint
// lock.
struct CallReferenceCounter {
    std::once_flag started;
    std::uint32_t value = 0;

    // Keeps the low 14 bits, so a counter starts between 0 and 16383. Later calls change nothing,
    // which lets PlaceCall run this before each call.
    void Start()
    {
        std::call_once(started, [this] { value = Random() & 0x3FFF; });
    }
};
CallReferenceCounter placedCalls;
CallReferenceCounter transferredCalls;

constexpr std::uint32_t TransferNone = 0;
constexpr std::uint32_t TransferAwaitingIdentity = 4;

// The octets as stored, grown by 2 and padded with zero bytes.
void SetPadded(x691::OctetString& field, const char* text, std::size_t length)
{
    // Works on a copy with an explicit length, so a terminating zero counted in the length is
    // stored too. The 5 octets of "0.9.0" become 7.
    std::string octets(text, length);
    octets.append(2, '\0');
    field.SetValue(octets.data(), static_cast<std::uint32_t>(octets.size()));
}

}  // namespace

// The hook lives in a function-local static and is handed out by reference, so it can be replaced
// from elsewhere. It starts empty, and LookupAndLockConnection tests for that before calling it.
std::function<void(H323Connection&)>& detail::LookupSeam()
{
    static std::function<void(H323Connection&)> seam;
    return seam;
}

H323EndPoint::H323EndPoint()
{
    const std::time_t now = std::time(nullptr);
    char when[32] = {};
    // ctime ends its text with a line feed after 24 characters; the precision cuts it off so that
    // the banner controls its own line breaks.
    std::snprintf(when, sizeof when, "%.24s", std::ctime(&now));
    PostTrace({"\r\n===========================================================================\r\n", when,
               "\r\n\r\n"});
    ctl::StartupNetwork(2);
    aliasNames.Add(ctl::String("Local User"));
    cleaner_ = new H323ConnectionsCleaner(*this);
    PostTrace({"H323\tH323EndPoint::H323EndPoint - endpoint created\r\n"});
}

// Calls are ended first, while timers and the network still work. The timer thread signals an
// event on this stack frame, so the wait must end before the frame goes, and the network is
// released only after that.
H323EndPoint::~H323EndPoint()
{
    ShutDown();
    ctl::Event timerDone(false, false);
    TimerThread::Stop(&timerDone);
    timerDone.Wait();
    ctl::CleanupNetwork();
    PostTrace({"H323\tH323EndPoint::~H323EndPoint - deleted endpoint\r\n"});
}

void H323EndPoint::ShutDown()
{
    // The destructor calls this again after an explicit shutdown. A second run would find cleaner_
    // already null and call Stop through it.
    if (shutDown_)
        return;
    shutDown_ = true;
    // Queues the calls while the cleaner can still be woken, so it may already work on them before
    // it is stopped.
    ReleaseAllCalls(eEndedByLocalUser);
    // From here nobody signals the cleaner: calls still ending are left to the
    // pass below.
    lock.Enter();
    // The pointer is taken and cleared in one locked step. SignalCleaner tests it under the same
    // lock, so it either signals before this point or sees null.
    H323ConnectionsCleaner* cleaner = cleaner_;
    cleaner_ = nullptr;
    lock.Leave();
    cleaner->Stop(&cleanerDone_);
    // The cleaner goes before the last pass so that no two passes meet and
    // nothing of the cleaner outlives this object.
    cleanerDone_.Wait();
    // Runs on the calling thread and takes whatever the cleaner left in the queue.
    RemoveClearedConnections();
}

void H323EndPoint::AdjustLocalAddress(ctl::MemoryBuffer&, const ctl::MemoryBuffer&) {}

// Splits at the first '@': "alice@host" gives alias "alice" and address "host", and "a@b@c" gives
// "a" and "b@c". Without an '@' the whole text is the address and the alias is empty. The address
// passes through H323TransportAddress before it is returned.
void H323EndPoint::SplitRemoteParty(const ctl::String& remoteParty, ctl::String& alias, ctl::String& address)
{
    const std::size_t at = remoteParty.find('@');
    H323TransportAddress transportAddress(at == std::string::npos ? remoteParty : ctl::String(remoteParty.substr(at + 1)));
    alias = at == std::string::npos ? ctl::String() : ctl::String(remoteParty.substr(0, at));
    address = transportAddress;
}

// Joins a host part and the call reference, as in "ip$localhost/42". The remote address is used
// only when it is asked for and a transport exists. The buffer holds the slash, the ten digits of
// the largest 32-bit number and the terminator.
ctl::String H323EndPoint::MakeCallToken(const H323Transport* transport, std::uint32_t callReference, bool useRemote)
{
    const ctl::String host = useRemote && transport != nullptr ? ctl::String(transport->RemoteAddress())
                                                               : ctl::String("ip$localhost");
    char reference[16];
    std::snprintf(reference, sizeof reference, "/%u", callReference);
    return host + reference;
}

void H323EndPoint::SetNextCallReference(std::uint32_t previous)
{
    // Started first so that the one-time random start cannot overwrite the value set here when the
    // next call is placed.
    placedCalls.Start();
    // PlaceCall advances the counter before using it, so passing 41 makes 42 the first reference
    // tried.
    placedCalls.value = previous & 0x3FFF;
}

H323Connection* H323EndPoint::MakeCall(const ctl::String& remoteParty, ctl::String& token, void* userData)
{
    PostTrace({"H323\tH323EndPoint::MakeCall - making call to: ", remoteParty, "\r\n"});
    return PlaceCall("MakeCall", remoteParty, token, userData, nullptr);
}

H323Connection* H323EndPoint::SetupTransfer(const ctl::String& token, const ctl::String& callIdentity,
                                            const ctl::String& remoteParty, ctl::String& newToken)
{
    Trace("H323", "H323EndPoint::SetupTransfer", "transferring call to: %s", remoteParty.c_str());
    // The lambda captures by reference, which is sound because PlaceCall runs it before returning
    // and does not keep it.
    return PlaceCall("SetupTransfer", remoteParty, newToken, nullptr,
                     [&](H323Connection& connection) { connection.SetTransfer(token, callIdentity); });
}

// Shared path of MakeCall and SetupTransfer. A non-empty prepare marks a transfer: it selects the
// counter and the trace wording, and runs on the new connection before its call thread exists.
// Returns null when the address yields no transport or no connection is created.
H323Connection* H323EndPoint::PlaceCall(const char* operation, const ctl::String& remoteParty, ctl::String& token,
                                        void* userData, const std::function<void(H323Connection&)>& prepare)
{
    const bool transfer = static_cast<bool>(prepare);
    const std::string where = std::string("H323EndPoint::") + operation;
    ctl::String alias;
    ctl::String address;
    SplitRemoteParty(remoteParty, alias, address);
    std::unique_ptr<H323Transport> transport = H323TransportAddress(address).MakeTransport(this);
    if (!transport) {
        if (transfer)
            Trace("H323", where.c_str(), "invalid transport in \"%s\"", remoteParty.c_str());
        else
            PostTrace({"H323\tH323EndPoint::MakeCall - invalid transport in: ", remoteParty, "\r\n"});
        return nullptr;
    }
    CallReferenceCounter& counter = transfer ? transferredCalls : placedCalls;
    counter.Start();
    // Held from the token search until the connection is in active_, so that two calls placed at
    // once cannot settle on the same token.
    lock.Enter();
    do {
        // Wraps within 14 bits, so 16383 is followed by 0.
        counter.value = (counter.value + 1) & 0x3FFF;
        token = MakeCallToken(transport.get(), counter.value, false);
    } while (LookupConnection(token) != nullptr && LookupConnection(token)->GetCallToken() == token);
    H323Connection* connection = CreateConnection(counter.value, userData, transport.get(), nullptr);
    if (connection == nullptr) {
        Trace("H323", where.c_str(), "CreateConnection() returned NULL");
        lock.Leave();
        return nullptr;
    }
    active_.push_back(connection);
    lock.Leave();
    // Runs after the lock is released but before the call thread starts, so the thread finds the
    // transfer details in place.
    if (transfer)
        prepare(*connection);
    // The reference is taken before the move empties the pointer. Moving a unique_ptr leaves the
    // transport itself where it is, so the call thread can be given the same object.
    H323Transport& signal = *transport;
    connection->AttachSignalChannel(std::move(transport), false);
    Trace("H323", where.c_str(), "created new connection: %s", token.c_str());
    new H225CallThread(*this, *connection, signal, alias, address);
    return connection;
}

void H323EndPoint::OnTransferReject(H323Connection&, int, int) {}

void H323EndPoint::OnTransferSetupError(H323Connection&, int) {}

void H323EndPoint::OnTransferInitiateError(H323Connection&, int) {}

void H323EndPoint::OnTransferSetupResult(H323Connection&) {}

void H323EndPoint::OnTransferInitiateResult(H323Connection&) {}

// A call in no transfer accepts only a setup without an identity, and one awaiting an identity
// only a setup that carries one. Any other transfer state refuses, whatever the identity.
bool H323EndPoint::AcceptTransferSetup(H323Connection& connection, int, int, const ctl::String& callIdentity)
{
    switch (connection.GetTransferState()) {
    case TransferNone: return callIdentity.empty();
    case TransferAwaitingIdentity: return !callIdentity.empty();
    default: return false;
    }
}

bool H323EndPoint::AcceptTransferInitiate(H323Connection&, const ctl::String&)
{
    return true;
}

bool H323EndPoint::AllowConnectionRequest(H323Connection&, const ctl::String&)
{
    return true;
}

std::unique_ptr<H323T120Protocol> H323EndPoint::MakeT120Protocol(H323Connection&)
{
    return std::make_unique<H323T120Protocol>();
}

// Answers a call on the thread that brought its setup message and returns when the signalling
// channel has been handled. If no connection is created, the transport is destroyed on return.
void H323EndPoint::HandleIncomingCall(std::unique_ptr<H323Transport> transport, H323SignalPDU& setup)
{
    // Reduced to the same 14 bits as outgoing references; 0x8005 becomes 5.
    const std::uint32_t callReference = static_cast<std::uint32_t>(setup.GetQ931().GetCallReference()) & 0x3FFF;
    lock.Enter();
    H323Connection* connection = CreateConnection(callReference, nullptr, transport.get(), &setup);
    if (connection == nullptr) {
        lock.Leave();
        return;
    }
    active_.push_back(connection);
    // Registered before the lock is released. Once listed, the call can be cleared by another
    // thread, and the cleanup pass then waits for this thread before deleting the connection.
    connection->EnterThread();
    lock.Leave();
    connection->AttachSignalChannel(std::move(transport), true);
    try {
        connection->HandleSignallingChannel(&setup);
    }
    catch (const std::exception& failure) {
        Trace("H225", "H323EndPoint::HandleIncomingCall", "answering failed: %s", failure.what());
        // A failure ends this call only. Clearing queues the connection, and the deletion still
        // waits for the LeaveThread below.
        connection->ClearCall(eEndedByTransportFail);
    }
    // Must be the last use of the connection, which may be deleted as soon as no thread is
    // registered in it.
    connection->LeaveThread();
}

// Takes no lock itself, so the caller must hold the endpoint lock for as long as it relies on the
// result. A call token on any connection wins over a call identifier, and that over a conference
// identifier; within a pass the earliest entry in active_ wins.
H323Connection* H323EndPoint::LookupConnection(const ctl::String& token) const
{
    // Without this test an empty token would match a connection whose identifier is still empty.
    if (token.empty())
        return nullptr;
    for (H323Connection* connection : active_)
        if (connection->GetCallToken() == token)
            return connection;
    // Turns the raw octets into a string of the same length, not into hexadecimal digits, so the
    // token must hold the identifier in binary form.
    const auto asText = [](const ctl::MemoryBuffer& guid) {
        return ctl::String(std::string(reinterpret_cast<const char*>(guid.data), guid.size));
    };
    for (H323Connection* connection : active_)
        if (asText(connection->GetCallIdentifier()) == token)
            return connection;
    for (H323Connection* connection : active_)
        if (asText(connection->GetConferenceIdentifier()) == token)
            return connection;
    return nullptr;
}

// Returns the connection locked, and the caller must Unlock it. Null means that the token is
// unknown, the call is already queued for cleanup or its lock was refused; there is then nothing
// to unlock.
H323Connection* H323EndPoint::LookupAndLockConnection(const ctl::String& token)
{
    lock.Enter();
    H323Connection* connection = LookupConnection(token);
    if (connection != nullptr &&
        std::find(cleanupQueue_.begin(), cleanupQueue_.end(), connection) != cleanupQueue_.end())
        connection = nullptr;
    // Registered in the connection while the endpoint lock still keeps it in
    // the active list: a call cleared before it is locked below then waits in
    // the cleanup pass (which waits for every registered thread) instead of
    // being deleted under this caller.
    if (connection != nullptr)
        connection->EnterThread();
    lock.Leave();
    if (connection == nullptr)
        return nullptr;
    // Called in the gap between registering and locking, with the endpoint lock released, so the
    // hook itself may clear the call.
    if (const auto& seam = detail::LookupSeam())
        seam(*connection);
    // Once locked, the pass cannot get past the connection's lock in its
    // clean-up, so the registration can go before the caller unlocks.
    const bool locked = connection->Lock();
    connection->LeaveThread();
    return locked ? connection : nullptr;
}

bool H323EndPoint::ClearCall(const ctl::String& token, std::uint32_t reason)
{
    return ClearCallSynchronous(token, reason);
}

// Queues the call and wakes the cleaner, then returns true without waiting for the connection to
// be deleted. False means that no call matches the token.
bool H323EndPoint::ClearCallSynchronous(const ctl::String& token, std::uint32_t reason)
{
    lock.Enter();
    H323Connection* connection = LookupConnection(token);
    if (connection == nullptr) {
        lock.Leave();
        return false;
    }
    Trace("H323", "H323EndPoint::ClearCallSynchronous", "clearing connection %s, reason=%s",
          connection->GetCallToken().c_str(), CallEndReasonText(reason).c_str());
    // The cleanup pass removes one entry per connection and then deletes it, so a second entry
    // would leave a dangling pointer in the queue.
    if (std::find(cleanupQueue_.begin(), cleanupQueue_.end(), connection) == cleanupQueue_.end())
        cleanupQueue_.push_back(connection);
    connection->SetCallEndReason(reason);
    lock.Leave();
    SignalCleaner();
    return true;
}

// Marks the calls under one hold of the lock and wakes the cleaner once for all of them. Calls
// already queued keep their place but are given the reason too.
void H323EndPoint::ReleaseAllCalls(std::uint32_t reason)
{
    lock.Enter();
    for (H323Connection* connection : active_) {
        if (std::find(cleanupQueue_.begin(), cleanupQueue_.end(), connection) == cleanupQueue_.end())
            cleanupQueue_.push_back(connection);
        connection->SetCallEndReason(reason);
    }
    lock.Leave();
    SignalCleaner();
}

void H323EndPoint::SignalCleaner()
{
    // Held during Signal as well, so that ShutDown cannot take the cleaner away between the test
    // and the call.
    std::lock_guard guard(lock);
    if (cleaner_ != nullptr)
        cleaner_->Signal();
}

// Empties the queue one connection at a time. The lock is dropped around the slow steps, so other
// threads can go on placing and clearing calls, and entries they add meanwhile are handled in the
// same pass.
void H323EndPoint::RemoveClearedConnections()
{
    // Admits one pass at a time; two would pick the same front entry and delete it twice.
    std::lock_guard pass(cleanupMutex_);
    lock.Enter();
    while (!cleanupQueue_.empty()) {
        // The entry stays queued during the clean-up, so LookupAndLockConnection refuses the call
        // and a repeated clear does not queue it again.
        H323Connection* connection = cleanupQueue_.front();
        lock.Leave();
        connection->CleanUpOnCallEnd();
        connection->OnCleared();
        lock.Enter();
        // Still the entry read above, because other threads only append and no second pass can
        // run.
        cleanupQueue_.erase(cleanupQueue_.begin());
        // Unlisted before the wait, so no further thread can find the connection and register in
        // it.
        active_.erase(std::remove(active_.begin(), active_.end(), connection), active_.end());
        lock.Leave();
        // Its transports are closed, so the threads still in it leave soon.
        connection->WaitForThreads();
        delete connection;
        lock.Enter();
    }
    lock.Leave();
}

std::size_t H323EndPoint::ActiveCount() const
{
    // The cast lets a const method take the lock, without which the list could change while it is
    // being counted.
    std::lock_guard guard(const_cast<ctl::CriticalSection&>(lock));
    return active_.size();
}

std::size_t H323EndPoint::QueuedCount() const
{
    std::lock_guard guard(const_cast<ctl::CriticalSection&>(lock));
    return cleanupQueue_.size();
}

void H323EndPoint::OnCallFinished(H323Connection&, const ctl::String&) {}

void H323EndPoint::OnUserInputText(H323Connection&, const ctl::String&) {}

// Passes the tone on as one-character text, so '5' arrives as "5" on the same path as typed input;
// the numeric arguments are not used.
void H323EndPoint::OnUserInputDigit(H323Connection& connection, char tone, unsigned, unsigned, unsigned)
{
    connection.OnUserInputText(ctl::String(std::string(1, tone)));
}

// Both callers hold the endpoint lock here and treat null as a refusal of the call. This version
// uses only the call reference.
H323Connection* H323EndPoint::CreateConnection(std::uint32_t callReference, void*, H323Transport*, H323SignalPDU*)
{
    return new H323Connection(*this, callReference, false, false);
}

void H323EndPoint::FillEndpointType(h225::EndpointType& type)
{
    type.IncludeOptionalField(VendorField);
    FillVendorIdentifier(type.vendor);
    // Picks at most one role field. Kind 60 announces a gateway, 190 an MCU with mc set to true,
    // and a kind not listed leaves the vendor data alone.
    switch (endpointKind) {
    case 50:
    case 70: type.IncludeOptionalField(TerminalField); break;
    case 60:
    case 80:
    case 90:
    case 100:
    case 110: type.IncludeOptionalField(GatewayField); break;
    case 120:
    case 130:
    case 140:
    case 150: type.IncludeOptionalField(GatekeeperField); break;
    case 160:
    case 170:
    case 180:
    case 190:
        type.IncludeOptionalField(McuField);
        type.mc.SetValue(true);
        break;
    default: break;
    }
}

void H323EndPoint::FillVendorIdentifier(h225::VendorIdentifier& vendor)
{
    FillNonStandardVendor(vendor.vendor);
    static constexpr char product[] = "h.323 stack";
    vendor.IncludeOptionalField(ProductIdField);
    // sizeof counts the terminating zero, so the 11 characters are stored as 14 octets: 12 plus
    // the 2 of padding. The version below passes its bare length instead.
    SetPadded(vendor.productId, product, sizeof product);
    vendor.IncludeOptionalField(VersionIdField);
    SetPadded(vendor.versionId, "0.9.0", 5);
}

void H323EndPoint::FillNonStandardVendor(h225::H221NonStandard& vendor)
{
    vendor.t35CountryCode.SetValue(t35CountryCode);
    vendor.t35Extension.SetValue(t35Extension);
    vendor.manufacturerCode.SetValue(static_cast<int>(manufacturerCode));
}

bool H323EndPoint::OnAlerting(H323Connection&, const H323SignalPDU&, const ctl::String&)
{
    PostTrace({"H225\tH323EndPoint::OnAlerting - received alerting PDU\r\n"});
    return true;
}

void H323EndPoint::OnCallEstablished(H323Connection&, const ctl::String&) {}

AnswerCallResponse H323EndPoint::OnAnswerCall(H323Connection&, const ctl::String& callerName, const H323SignalPDU&,
                                              H323SignalPDU&)
{
    Trace("H225", "H323EndPoint::OnAnswerCall", "OnAnswerCall() from %s", callerName.c_str());
    return eAnswerCallNow;
}

bool H323EndPoint::AcceptIncomingCall(H323Connection&, const H323SignalPDU&, H323SignalPDU&)
{
    return true;
}

bool H323EndPoint::OnCallForwarded(H323Connection&, const ctl::String&, const H323SignalPDU&)
{
    return false;
}

// A call waiting for cleanup counts as not established, since the lookup refuses it whatever its
// state.
bool H323EndPoint::IsCallEstablished(const ctl::String& token)
{
    H323Connection* connection = LookupAndLockConnection(token);
    if (connection == nullptr)
        return false;
    const bool established = connection->GetConnectionState() == eEstablishedConnection;
    // Releases the lock taken by the lookup; the connection must not be touched after this.
    connection->Unlock();
    return established;
}

}  // namespace h323
