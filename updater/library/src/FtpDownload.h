#pragma once

#include <memory>

#include "renewick/FtpSession.h"

namespace renewick {

class UpdateRun;

// The worker's FTP session: each block written is reported to the object's
// window, and the object's stop flag ends the transfer. Without an owner it
// stops after the first block.
class FtpDownload : public ctl::FtpSession {
public:
    explicit FtpDownload(std::shared_ptr<UpdateRun> owner) : owner_(std::move(owner)) {}

    // The pause after each progress report, which keeps the window's queue
    // from filling faster than a client drains it.
    static constexpr int kProgressPauseMs = 5;

protected:
    void OnProgress(std::uint32_t total) override;
    bool ShouldStop() override;

private:
    std::shared_ptr<UpdateRun> owner_;
};

}  // namespace renewick
