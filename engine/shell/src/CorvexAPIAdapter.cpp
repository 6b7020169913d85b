/*
 * Starts the security codec, the network and the shell in that order, returning false at the first
 * failure, and stops them in the reverse order.
 */
#include "corvex/shell/CorvexAPIAdapter.h"

#include "ctl/Network.h"
#include "ctl/SecurityCodec.h"
#include "corvex/log/LogGroups.h"

namespace corvex {

bool CorvexAPIAdapter::Start()
{
    if (!ctl::SecurityCodec::Initialize(1))
        return false;
    if (!ctl::StartupNetwork(2))
        return false;
    if (!shell_.Start(this))
        return false;
    LogGroups::Load();
    started_ = true;
    return true;
}

void CorvexAPIAdapter::Stop()
{
    shell_.Stop();
    ctl::CleanupNetwork();
    ctl::SecurityCodec::Finalize();
    started_ = false;
}

}  // namespace corvex
