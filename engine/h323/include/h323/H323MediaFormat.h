#pragma once

#include <cstdint>

#include "ctl/String.h"
#include "ctl/Vector.h"

namespace h323 {

// One media encoding the stack knows: its RTP payload type, bit rate and
// timing. The seven built-in formats register while the program starts; codecs
// find theirs by name.
class H323MediaFormat {
public:
    // Asks Register for the lowest dynamic payload type that no format uses.
    static constexpr std::int32_t DynamicPayloadType = 96;
    // Marks a format that has no RTP payload type at all.
    static constexpr std::int32_t NoPayloadType = 128;

    // Stores the values (a null name gives the empty name) and appends the
    // format to the registry.
    H323MediaFormat(const char* name, std::int32_t payloadType, bool needsJitter, std::uint32_t bandwidth,
                    std::uint32_t frameSize, std::uint32_t frameTime, std::uint32_t timeUnits);
    // Leaves the registry, so that it never points at a format that is gone.
    ~H323MediaFormat();
    H323MediaFormat(const H323MediaFormat&) = delete;
    H323MediaFormat& operator=(const H323MediaFormat&) = delete;

    ctl::String GetName() const { return name_; }
    std::int32_t GetPayloadType() const { return payloadType_; }
    bool NeedsJitterBuffer() const { return needsJitter_; }
    std::uint32_t GetBandwidth() const { return bandwidth_; }
    std::uint32_t GetFrameSize() const { return frameSize_; }
    std::uint32_t GetFrameTime() const { return frameTime_; }
    std::uint32_t GetTimeUnits() const { return timeUnits_; }

    // The first registered format whose name is exactly this text (case
    // matters); none when no format has it.
    static const H323MediaFormat* Find(const char* name);
    // Every registered format, in the order of registration.
    static const ctl::Vector<H323MediaFormat*>& Registry();

private:
    std::int32_t payloadType_;
    bool needsJitter_;
    std::uint32_t bandwidth_;
    std::uint32_t frameSize_;
    std::uint32_t frameTime_;
    std::uint32_t timeUnits_;
    ctl::String name_;
};

}  // namespace h323
