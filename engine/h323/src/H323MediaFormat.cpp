#include "h323/H323MediaFormat.h"

#include <algorithm>

namespace h323 {

namespace {

// The registry a format reaches while it registers. It is made on first use,
// during the construction of the first built-in format, so it is destroyed
// after every built-in format.
class FormatRegistry : public ctl::Vector<H323MediaFormat*> {
public:
    static FormatRegistry& Instance()
    {
        static FormatRegistry registry;
        return registry;
    }

    bool UsesPayloadType(std::int32_t payloadType) const
    {
        return std::any_of(items_.begin(), items_.end(), [payloadType](const H323MediaFormat* format) {
            return format->GetPayloadType() == payloadType;
        });
    }

    void Remove(const H323MediaFormat* format)
    {
        const auto found = std::find(items_.begin(), items_.end(), format);
        if (found != items_.end())
            items_.erase(found);
    }
};

}  // namespace

H323MediaFormat::H323MediaFormat(const char* name, std::int32_t payloadType, bool needsJitter,
                                 std::uint32_t bandwidth, std::uint32_t frameSize, std::uint32_t frameTime,
                                 std::uint32_t timeUnits)
    : payloadType_(payloadType),
      needsJitter_(needsJitter),
      bandwidth_(bandwidth),
      frameSize_(frameSize),
      frameTime_(frameTime),
      timeUnits_(timeUnits),
      name_(name)
{
    FormatRegistry& registry = FormatRegistry::Instance();
    // A request for a dynamic type takes the lowest free one from 96 up; any
    // other type is kept, even when another format has it already.
    if (payloadType_ == DynamicPayloadType)
        while (registry.UsesPayloadType(payloadType_))
            ++payloadType_;
    registry.Add(this);
}

H323MediaFormat::~H323MediaFormat()
{
    FormatRegistry::Instance().Remove(this);
}

const H323MediaFormat* H323MediaFormat::Find(const char* name)
{
    const ctl::String wanted(name);
    for (const H323MediaFormat* format : FormatRegistry::Instance())
        if (format->name_ == wanted)
            return format;
    return nullptr;
}

const ctl::Vector<H323MediaFormat*>& H323MediaFormat::Registry()
{
    return FormatRegistry::Instance();
}

namespace {

// The built-in formats, in the order they register. Only "G.723.1" and "H.263"
// are looked up; G.723.1 carries the 6.3 kbit/s rate and the frame time of the
// G.711 formats.
const H323MediaFormat G711uLaw("G.711-uLaw-64k", 0, true, 64000, 8, 8, 8);
const H323MediaFormat G711ALaw("G.711-ALaw-64k", 8, true, 64000, 8, 8, 8);
const H323MediaFormat Pcm16("PCM-16", 11, true, 128000, 16, 8, 8);
const H323MediaFormat G7231("G.723.1", 4, true, 6300, 24, 8, 8);
const H323MediaFormat H261("H.261", 31, false, 240000, 2000, 0, 90);
const H323MediaFormat H263("H.263", 34, false, 240000, 2000, 0, 90);
const H323MediaFormat T120("T.120", H323MediaFormat::NoPayloadType, false, 825000, 0, 0, 0);

}  // namespace

}  // namespace h323
