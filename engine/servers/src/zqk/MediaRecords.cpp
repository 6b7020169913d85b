/*
 * Describes the media records that a call can carry and creates the right one from its kind
 * number. MediaData::Create looks the number up in a table of makers and returns an empty record
 * of that class, and the Fields() table of the class then gives its members and labels. The
 * position in the maker table is the kind number, so entries must not be moved.
 */
#include "corvex/servers/zqk/MediaRecords.h"

namespace qsp {

namespace {

// Gives the record classes one common function type, so that their makers fit in a single array.
// The record is owned and destroyed through MediaData.
template <class R>
std::unique_ptr<MediaData> Make() {
    return std::make_unique<R>();
}

// The record of each kind, indexed by kind.
constexpr std::unique_ptr<MediaData> (*kKinds[])() = {
    nullptr,
    &Make<VoiceOverIPData>,
    &Make<PhoneData>,
    &Make<EMailData>,
    &Make<FaxOverIPData>,
    &Make<FaxData>,
    &Make<PhoneCallbackData>,
    &Make<VoiceOverIPCallbackData>,
    &Make<CallerData>,
    &Make<MeetingData>,
};

// Each file name on a line of its own, below a "Files:" line.
constexpr ZQKFieldFormat kFileName{"    ", ZQKPrint::Inline, nullptr, nullptr, "\r\n"};

}  // namespace

std::unique_ptr<MediaData> MediaData::Create(std::uint16_t kind) {
    // The range check has to come first, since it guards the array access behind it. Kinds 1 to 9
    // have a maker: 3 gives an EMailData, while 0 and 10 give null, which the caller has to
    // expect.
    if (kind >= std::size(kKinds) || kKinds[kind] == nullptr) {
        return nullptr;
    }
    return kKinds[kind]();
}

std::span<const ZQKField<VoiceOverIPData>> VoiceOverIPData::Fields() {
    static const ZQKField<VoiceOverIPData> fields[] = {
        ZQKFields<VoiceOverIPData>::Value("Description", &VoiceOverIPData::Description),
    };
    return fields;
}

std::span<const ZQKField<EMailData>> EMailData::Fields() {
    using F = ZQKFields<EMailData>;
    // Files prints its count as "NumOfAttachments", then the "Files:" line, then one indented line
    // per name. kFileName is passed by address and so has to outlive this static table.
    static const ZQKField<EMailData> fields[] = {
        F::Value("Subject", &EMailData::Subject),
        F::Value("Body", &EMailData::Body),
        F::Compound<&EMailData::Files>(
            {"NumOfAttachments", ZQKPrint::Value, nullptr, nullptr, "  Files:\r\n", &kFileName}),
    };
    return fields;
}

std::span<const ZQKField<PhoneCallbackData>> PhoneCallbackData::Fields() {
    using F = ZQKFields<PhoneCallbackData>;
    // ProcessingTime goes through Date instead of Value, so it is treated as a point in time and
    // not as a bare number.
    static const ZQKField<PhoneCallbackData> fields[] = {
        F::Value("PhoneNumber", &PhoneCallbackData::PhoneNumber),
        F::Value("Description", &PhoneCallbackData::Description),
        F::Date("ProcessingTime", &PhoneCallbackData::ProcessingTime),
        F::Value("NumOfAttempts", &PhoneCallbackData::NumOfAttempts),
    };
    return fields;
}

std::span<const ZQKField<CallerData>> CallerData::Fields() {
    using F = ZQKFields<CallerData>;
    // The caller's lines are indented one step further than the message's.
    static const ZQKField<CallerData> fields[] = {
        F::Value("  Name", &CallerData::Name),
        F::Value("  Group", &CallerData::Group),
        F::Value("  Description", &CallerData::Description),
    };
    return fields;
}

std::span<const ZQKField<MeetingData>> MeetingData::Fields() {
    using F = ZQKFields<MeetingData>;
    // The two blanks belong to the labels and indent these lines like those of CallerData.
    static const ZQKField<MeetingData> fields[] = {
        F::Value("  SchedulerID", &MeetingData::SchedulerID),
        F::Value("  Description", &MeetingData::Description),
    };
    return fields;
}

ZQK_MEDIA_RECORDS(ZQK_INSTANTIATE_RECORD)

}  // namespace qsp
