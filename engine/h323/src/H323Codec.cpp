/*
 * Gives audio and video codecs their common ground: a media format looked up by name, an attached
 * raw media channel that may or may not be owned, and control messages that are traced by default.
 * Audio codecs derive their frame size from the format and keep silence-detection limits in whole
 * frames. Video codecs sort commands and indications into separate hooks and then hand them to the
 * base for the trace. Opening goes through the connection, which receives the codec itself as an
 * argument.
 */
#include "h323/H323Codec.h"

#include "ctl/SynchronizationObject.h"
#include "h245/MiscellaneousCommand_type.h"
#include "h245/MiscellaneousCommand_type_videoFastUpdateGOB.h"
#include "h245/MiscellaneousCommand_type_videoFastUpdateMB.h"
#include "h245/MiscellaneousIndication_type.h"
#include "h245/MiscellaneousIndication_type_videoNotDecodedMBs.h"
#include "h323/H323Connection.h"
#include "h323/H323MediaFormat.h"
#include "h323trace/Trace.h"

namespace h323 {

namespace {

// Silence-detection defaults, in samples.
constexpr std::uint32_t DefaultSignalDeadband = 80;
constexpr std::uint32_t DefaultSilenceDeadband = 3200;
constexpr std::uint32_t DefaultAdaptivePeriod = 4800;

// Alternatives of MiscellaneousCommand.type and MiscellaneousIndication.type.
constexpr unsigned VideoFreezePicture = 4;
constexpr unsigned VideoFastUpdatePicture = 5;
constexpr unsigned VideoFastUpdateGOB = 6;
constexpr unsigned VideoFastUpdateMB = 10;
// This and the next constant are positions of optional fields inside videoFastUpdateMB, not
// alternatives of a type.
constexpr unsigned FirstGOBField = 0;
constexpr unsigned FirstMBField = 1;
constexpr unsigned VideoIndicateReadyToActivate = 8;
constexpr unsigned VideoTemporalSpatialTradeOff = 9;
constexpr unsigned VideoNotDecodedMBs = 10;

std::uint32_t Frames(std::uint32_t samples, std::uint32_t samplesPerFrame)
{
    // Rounds up, so that a part of a frame counts as a whole one. With 240 samples a frame, 80
    // samples give 319 / 240 = 1 frame, 3200 give 14 and 4800 give 20. samplesPerFrame must not be
    // 0.
    return (samples + samplesPerFrame - 1) / samplesPerFrame;
}

void ImplementMe(const char* where)
{
    PostTrace({"***** ", where, " : implement me please!!!\r\n"});
}

}  // namespace

H323Codec::H323Codec(const char* formatName, Direction direction)
    : direction_(direction), mediaFormat_(H323MediaFormat::Find(formatName))
{
}

H323Codec::~H323Codec()
{
    CloseRawChannel();
}

bool H323Codec::Open(H323Connection&)
{
    return true;
}

std::uint32_t H323Codec::GetFrameTime() const
{
    // Zero means that no format was found for the name; the H323AudioCodec constructor replaces it
    // with a usable value.
    return mediaFormat_ ? mediaFormat_->GetFrameTime() : 0;
}

void H323Codec::OnFlowControl(long bitRateRestriction)
{
    Trace("Codec", "H323Codec::OnFlowControl", "bitRateRestriction=%d", static_cast<int>(bitRateRestriction));
}

void H323Codec::OnMiscellaneousCommand(const h245::MiscellaneousCommand_type& type)
{
    Trace("Codec", "H323Codec::OnMiscellaneousCommand", "type=%s", type.GetTagName().c_str());
}

void H323Codec::OnMiscellaneousIndication(const h245::MiscellaneousIndication_type& type)
{
    Trace("Codec", "H323Codec::OnMiscellaneousIndication", "type=%s", type.GetTagName().c_str());
}

bool H323Codec::AttachRawChannel(H323RawMediaChannel* channel, bool deleteOnClose)
{
    // The previous channel is let go first, and deleted if it was owned. An owned channel must
    // therefore not be attached a second time, as the stored pointer would refer to a deleted
    // object.
    CloseRawChannel();
    rawChannel_ = channel;
    deleteOnClose_ = deleteOnClose;
    return channel != nullptr;
}

bool H323Codec::CloseRawChannel()
{
    // Only an owned channel is marked closed and deleted. A borrowed one stays attached and
    // untouched, as its owner decides when it ends. Clearing the pointer lets the destructors call
    // this again without a second delete.
    if (rawChannel_ && deleteOnClose_) {
        rawChannel_->open = false;
        delete rawChannel_;
        rawChannel_ = nullptr;
    }
    return true;
}

H323AudioCodec::H323AudioCodec(const char* formatName, Direction direction) : H323Codec(formatName, direction)
{
    samplesPerFrame_ = H323Codec::GetFrameTime();
    // Frames divides by this value, so it has to be non-zero before SetSilenceDetectionMode is
    // called below.
    if (samplesPerFrame_ == 0)
        samplesPerFrame_ = 8;
    inTalkBurst_ = false;
    SetSilenceDetectionMode(AdaptiveSilenceDetection, 0, DefaultSignalDeadband, DefaultSilenceDeadband,
                            DefaultAdaptivePeriod);
}

H323AudioCodec::~H323AudioCodec()
{
    // Close only clears the open flag, for owned and borrowed channels alike; CloseRawChannel then
    // deletes an owned one. The class name is spelt out because parts of a derived codec are
    // already gone at this point.
    H323AudioCodec::Close();
    CloseRawChannel();
}

void H323AudioCodec::SetSilenceDetectionMode(SilenceDetectionMode mode, std::uint32_t threshold,
                                             std::uint32_t signalDeadband, std::uint32_t silenceDeadband,
                                             std::uint32_t adaptivePeriod)
{
    silenceDetectMode_ = mode;
    // The three periods arrive in samples and are stored in frames, so they hold only for the
    // samplesPerFrame_ in force at this call.
    signalDeadbandFrames_ = Frames(signalDeadband, samplesPerFrame_);
    silenceDeadbandFrames_ = Frames(silenceDeadband, samplesPerFrame_);
    adaptiveThresholdFrames_ = Frames(adaptivePeriod, samplesPerFrame_);
    // Adaptive mode ignores the threshold argument and starts learning from nothing. The minimum
    // begins at the largest 32-bit value and the maximum at 0, so that real levels can replace
    // both. Other modes take the threshold as given and leave the counters alone.
    if (mode == AdaptiveSilenceDetection) {
        levelThreshold_ = 0;
        signalMinimum_ = 0xFFFFFFFF;
        silenceMaximum_ = 0;
        signalFramesReceived_ = 0;
        silenceFramesReceived_ = 0;
        inTalkBurst_ = false;
    } else {
        levelThreshold_ = threshold;
    }
}

bool H323AudioCodec::Open(H323Connection& connection)
{
    // The size passed on is twice the samples per frame: 480 for a frame of 240 samples, 16 for
    // the fallback of 8.
    return connection.OpenAudioChannel(direction_ == Encoder, 2 * samplesPerFrame_, *this);
}

bool H323AudioCodec::Close()
{
    // The channel stays attached after this, so its flag is all that tells a user of it that the
    // codec has closed.
    if (rawChannel_)
        rawChannel_->open = false;
    return true;
}

bool H323AudioCodec::DetectSilence()
{
    ImplementMe("H323AudioCodec::DetectSilence");
    return false;
}

G7231Codec::G7231Codec(Direction direction) : H323AudioCodec("G.723.1", direction)
{
    Trace("Codec", "G7231Codec::G7231Codec", "G723.1 %scoder created", direction == Decoder ? "de" : "en");
}

bool G7231Codec::Read(std::uint8_t*, std::uint32_t&, rtp::RTPFrame&)
{
    ImplementMe("G7231Codec::Read");
    return false;
}

bool G7231Codec::Write(const std::uint8_t*, std::uint32_t, const rtp::RTPFrame&, std::uint32_t&)
{
    ImplementMe("G7231Codec::Write");
    return false;
}

H323VideoCodec::H323VideoCodec(const char* formatName, Direction direction) : H323Codec(formatName, direction) {}

H323VideoCodec::~H323VideoCodec()
{
    // A virtual call from a destructor would not reach a derived Close, so the one meant is named
    // outright.
    H323VideoCodec::Close();
}

bool H323VideoCodec::Open(H323Connection& connection)
{
    return connection.OpenVideoChannel(direction_ == Encoder, *this);
}

bool H323VideoCodec::Close()
{
    // CloseRawChannel may delete the channel, so whoever uses it under videoLock_ is let finish
    // first.
    ctl::ScopedLock guard(videoLock_);
    return CloseRawChannel();
}

void H323VideoCodec::OnMiscellaneousCommand(const h245::MiscellaneousCommand_type& type)
{
    switch (type.GetIndex()) {
    case VideoFreezePicture: OnVideoFreezePicture(); break;
    case VideoFastUpdatePicture: OnVideoFastUpdatePicture(); break;
    case VideoFastUpdateGOB:
        // The getter can return null; the hook is then skipped, but the command is still traced
        // below.
        if (const auto* gob = type.GetMiscellaneousCommand_type_videoFastUpdateGOB())
            OnVideoFastUpdateGOB(gob->firstGOB.GetUnsignedValue(), gob->numberOfGOBs.GetUnsignedValue());
        break;
    case VideoFastUpdateMB:
        // A missing first GOB or first MB is passed as -1, which keeps it apart from a real
        // position 0. A command with only firstMB = 5 and numberOfMBs = 3 arrives at the hook as
        // (-1, 5, 3).
        if (const auto* mb = type.GetMiscellaneousCommand_type_videoFastUpdateMB())
            OnVideoFastUpdateMB(mb->HasOptionalField(FirstGOBField) ? mb->firstGOB.GetValue() : -1,
                                mb->HasOptionalField(FirstMBField) ? mb->firstMB.GetValue() : -1,
                                mb->numberOfMBs.GetUnsignedValue());
        break;
    default: break;
    }
    // Runs for every command, also for those without a hook, so the trace shows them all.
    H323Codec::OnMiscellaneousCommand(type);
}

void H323VideoCodec::OnMiscellaneousIndication(const h245::MiscellaneousIndication_type& type)
{
    switch (type.GetIndex()) {
    case VideoIndicateReadyToActivate: OnVideoIndicateReadyToActivate(); break;
    case VideoTemporalSpatialTradeOff: OnVideoTemporalSpatialTradeOff(); break;
    case VideoNotDecodedMBs:
        // Here too a null result skips only the hook; the trace after the switch still runs.
        if (const auto* mbs = type.GetMiscellaneousIndication_type_videoNotDecodedMBs())
            OnVideoNotDecodedMBs(mbs->firstMB.GetUnsignedValue(), mbs->numberOfMBs.GetUnsignedValue(),
                                 mbs->temporalReference.GetUnsignedValue());
        break;
    default: break;
    }
    H323Codec::OnMiscellaneousIndication(type);
}

H263Codec::H263Codec(Direction direction) : H323VideoCodec("H.263", direction)
{
    PostTrace({"***** H263Codec::H263Codec : implement me please!!!\r\n"});
}

bool H263Codec::Read(std::uint8_t*, std::uint32_t&, rtp::RTPFrame&)
{
    ImplementMe("H263Codec::Read");
    return false;
}

bool H263Codec::Write(const std::uint8_t*, std::uint32_t, const rtp::RTPFrame&, std::uint32_t&)
{
    ImplementMe("H263Codec::Write");
    return false;
}

}  // namespace h323
