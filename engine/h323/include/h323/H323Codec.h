#pragma once

#include <cstdint>

#include "ctl/CriticalSection.h"

namespace h245 {
class MiscellaneousCommand_type;
class MiscellaneousIndication_type;
}

namespace rtp {
class RTPFrame;
}

namespace h323 {

class H323Connection;
class H323MediaFormat;

// The placeholder media device the endpoint attaches to a codec when its
// channel opens: the stack touches no audio or video hardware, so the device is
// only an open flag.
struct H323RawMediaChannel {
    bool open = true;
};

// What stands between a logical channel and its media. The engine relays media
// whole, so a codec only ties the channel to its media format, holds the
// placeholder device while the channel is open and hears the flow-control and
// miscellaneous commands routed to the channel. Reading, writing and silence
// detection are stubs that report failure.
//
// The channel owns its codec; deleting a codec closes it and frees its device.
class H323Codec {
public:
    enum Direction { Encoder, Decoder };

    // The format is the registered one of that name (none when unknown).
    H323Codec(const char* formatName, Direction direction);
    virtual ~H323Codec();
    H323Codec(const H323Codec&) = delete;
    H323Codec& operator=(const H323Codec&) = delete;

    // Asks the connection for the media device; false refuses the channel.
    virtual bool Open(H323Connection& connection);
    virtual bool Close() = 0;
    virtual bool Read(std::uint8_t* buffer, std::uint32_t& length, rtp::RTPFrame& frame) = 0;
    virtual bool Write(const std::uint8_t* buffer, std::uint32_t length, const rtp::RTPFrame& frame,
                       std::uint32_t& written) = 0;
    // The format's frame time; 0 without a format.
    virtual std::uint32_t GetFrameTime() const;
    virtual void OnFlowControl(long bitRateRestriction);
    virtual void OnMiscellaneousCommand(const h245::MiscellaneousCommand_type& type);
    virtual void OnMiscellaneousIndication(const h245::MiscellaneousIndication_type& type);
    // Closes the device held so far, then keeps this one; false for none.
    virtual bool AttachRawChannel(H323RawMediaChannel* channel, bool deleteOnClose);
    // Closes and frees a device attached with deleteOnClose; always true.
    virtual bool CloseRawChannel();

    Direction GetDirection() const { return direction_; }
    const H323MediaFormat* GetMediaFormat() const { return mediaFormat_; }
    H323RawMediaChannel* GetRawChannel() const { return rawChannel_; }

protected:
    Direction direction_;
    const H323MediaFormat* mediaFormat_;
    H323RawMediaChannel* rawChannel_ = nullptr;
    bool deleteOnClose_ = false;
};

// An audio codec: its frame length in samples and the silence-detection
// settings (kept, never used: nothing is decoded).
class H323AudioCodec : public H323Codec {
public:
    enum SilenceDetectionMode { NoSilenceDetection, FixedSilenceDetection, AdaptiveSilenceDetection };

    H323AudioCodec(const char* formatName, Direction direction);
    // Closes the codec and frees its device.
    ~H323AudioCodec() override;

    // Asks the connection for an audio device with a buffer of two frames.
    bool Open(H323Connection& connection) override;
    // Clears the device's open flag.
    bool Close() override;
    std::uint32_t GetFrameTime() const override { return samplesPerFrame_; }
    virtual bool DetectSilence();
    virtual std::uint32_t GetSignalLevel() { return 0xFFFFFFFF; }

    // Deadbands and period in samples, kept in frames (rounded up).
    void SetSilenceDetectionMode(SilenceDetectionMode mode, std::uint32_t threshold, std::uint32_t signalDeadband,
                                 std::uint32_t silenceDeadband, std::uint32_t adaptivePeriod);

    std::uint32_t GetSamplesPerFrame() const { return samplesPerFrame_; }
    SilenceDetectionMode GetSilenceDetectionMode() const { return silenceDetectMode_; }
    std::uint32_t GetSignalDeadbandFrames() const { return signalDeadbandFrames_; }
    std::uint32_t GetSilenceDeadbandFrames() const { return silenceDeadbandFrames_; }
    std::uint32_t GetAdaptivePeriodFrames() const { return adaptiveThresholdFrames_; }
    std::uint32_t GetLevelThreshold() const { return levelThreshold_; }

protected:
    std::uint32_t samplesPerFrame_ = 8;
    SilenceDetectionMode silenceDetectMode_ = NoSilenceDetection;
    std::uint32_t signalDeadbandFrames_ = 0;
    std::uint32_t silenceDeadbandFrames_ = 0;
    std::uint32_t adaptiveThresholdFrames_ = 0;
    bool inTalkBurst_ = false;
    std::uint32_t levelThreshold_ = 0;
    std::uint32_t signalMinimum_ = 0;
    std::uint32_t silenceMaximum_ = 0;
    std::uint32_t signalFramesReceived_ = 0;
    std::uint32_t silenceFramesReceived_ = 0;
};

class G7231Codec : public H323AudioCodec {
public:
    explicit G7231Codec(Direction direction);
    bool Read(std::uint8_t* buffer, std::uint32_t& length, rtp::RTPFrame& frame) override;
    bool Write(const std::uint8_t* buffer, std::uint32_t length, const rtp::RTPFrame& frame,
               std::uint32_t& written) override;
};

// A video codec: sorts the video commands and indications to their handlers,
// which do nothing here.
class H323VideoCodec : public H323Codec {
public:
    H323VideoCodec(const char* formatName, Direction direction);
    // Closes the codec and frees its device.
    ~H323VideoCodec() override;

    // Asks the connection for a video device.
    bool Open(H323Connection& connection) override;
    // Frees the device under the codec's lock.
    bool Close() override;
    void OnMiscellaneousCommand(const h245::MiscellaneousCommand_type& type) override;
    void OnMiscellaneousIndication(const h245::MiscellaneousIndication_type& type) override;

    virtual void OnVideoFreezePicture() {}
    virtual void OnVideoFastUpdatePicture() {}
    virtual void OnVideoFastUpdateGOB(unsigned /*firstGOB*/, unsigned /*numberOfGOBs*/) {}
    virtual void OnVideoFastUpdateMB(int /*firstGOB*/, int /*firstMB*/, unsigned /*numberOfMBs*/) {}
    virtual void OnVideoIndicateReadyToActivate() {}
    virtual void OnVideoTemporalSpatialTradeOff() {}
    virtual void OnVideoNotDecodedMBs(unsigned /*firstMB*/, unsigned /*numberOfMBs*/,
                                      unsigned /*temporalReference*/) {}
    virtual void SetFirstValue(int value) { firstValue_ = value; }
    virtual void SetSecondValue(int value) { secondValue_ = value; }

protected:
    std::uint32_t firstCounter_ = 0;
    std::uint32_t secondCounter_ = 0;
    int firstValue_ = 0;
    int secondValue_ = 0;
    ctl::CriticalSection videoLock_;
};

class H263Codec : public H323VideoCodec {
public:
    explicit H263Codec(Direction direction);
    bool Read(std::uint8_t* buffer, std::uint32_t& length, rtp::RTPFrame& frame) override;
    bool Write(const std::uint8_t* buffer, std::uint32_t length, const rtp::RTPFrame& frame,
               std::uint32_t& written) override;
};

}  // namespace h323
