/*
 * Passes the transfer's running total to the owner's window, pauses briefly, and tells the
 * transfer whether it should stop.
 */
#include "FtpDownload.h"

#include <chrono>
#include <thread>

#include "Update.h"

namespace renewick {

void FtpDownload::OnProgress(std::uint32_t total)
{
    if (owner_)
        owner_->Post(WM_DOWNLOAD_PROGRESS, 0, static_cast<std::intptr_t>(total));
    std::this_thread::sleep_for(std::chrono::milliseconds(kProgressPauseMs));
}

bool FtpDownload::ShouldStop()
{
    return !owner_ || owner_->IsStopRequested();
}

}  // namespace renewick
