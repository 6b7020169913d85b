/*
 * Joins a scenario, a session host and a fault switch into one server and keeps the record of what
 * its sessions saw. The host makes a GatekeeperSession through the factory given in the
 * constructor, and the sessions hand messages and checks back through Record. Additions go through
 * the host's Update, while readers copy the records under the host's lock.
 */
#include "testbed/gatekeeper/GatekeeperDouble.h"

#include "GatekeeperSession.h"
#include "testbed/common/Records.h"

namespace testbed {

// The factory and the fault callbacks capture this, so they rely on the object staying in place;
// the header deletes copying.
GatekeeperDouble::GatekeeperDouble(GatekeeperScenario scenario)
    : scenario_(std::move(scenario)), host_([this] { return std::make_unique<GatekeeperSession>(*this, host_); })
{
    host_.SetFaults(&faults_);
    faults_.OnDrop([this] { return host_.DropAll(); });
    faults_.OnStallEnd([this] { host_.ReleaseHeld(); });
}

GatekeeperDouble::~GatekeeperDouble()
{
    // The switch is stopped first because its callbacks call into host_. Both are stopped before
    // member destruction, which runs in reverse order and would take the records and faults_ away
    // before host_.
    faults_.Stop();
    host_.Stop();
}

std::string GatekeeperDouble::Command(const std::string& line)
{
    if (auto reply = faults_.Command(line))
        return *reply;
    return "error unknown command";
}

void GatekeeperDouble::Start(std::uint16_t tunnelChannel)
{
    host_.Start(tunnelChannel);
}

std::vector<GatekeeperDouble::Received> GatekeeperDouble::Messages()
{
    // The returned copy is made while the guard is held, so callers can walk through it while
    // sessions go on recording.
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    return messages_;
}

std::vector<GatekeeperDouble::Check> GatekeeperDouble::Checks()
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    return checks_;
}

std::size_t GatekeeperDouble::Connections()
{
    return host_.Connections();
}

std::size_t GatekeeperDouble::Closes()
{
    return host_.Closes();
}

std::size_t GatekeeperDouble::SessionsHeld()
{
    return host_.Sessions();
}

bool GatekeeperDouble::WaitUntil(const std::function<bool(GatekeeperDouble&)>& condition,
                                 std::chrono::milliseconds limit)
{
    return host_.WaitUntil([&] { return condition(*this); }, limit);
}

void GatekeeperDouble::SetRecordLimit(std::size_t limit)
{
    std::lock_guard<std::recursive_mutex> guard(host_.Lock());
    recordLimit_ = limit;
}

void GatekeeperDouble::Record(Received message)
{
    host_.Update([&] {
        messages_.push_back(std::move(message));
        KeepLast(messages_, recordLimit_);
    });
}

void GatekeeperDouble::Record(const Check& check)
{
    host_.Update([&] {
        checks_.push_back(check);
        KeepLast(checks_, recordLimit_);
    });
}

}  // namespace testbed
