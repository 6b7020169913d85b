/*
 * Describes the contact behind an offered call: NewCallNotification::Media holds one of these
 * records, written as its kind and then its fields. On receipt MediaData::Create makes the record
 * for the kind, and the ZQKLayoutRecord base fills it from the table that Fields() returns.
 */
#pragma once

// The nine kinds of media record. The layouts are the tables in
// MediaRecords.cpp.

#include <cstdint>
#include <span>

#include "ctl/List.h"
#include "ctl/String.h"
#include "corvex/servers/zqk/MediaData.h"

namespace qsp {

class VoiceOverIPData final : public ZQKLayoutRecord<VoiceOverIPData> {
public:
    // Must be unique and not 0, which is written for a missing record. Equals casts to the class
    // once the kinds match, so two classes sharing a number would be cast wrongly.
    static constexpr std::uint16_t Kind = 1;
    static constexpr const char* Title = "  VoiceOverIP\r\n";
    static std::span<const ZQKField<VoiceOverIPData>> Fields();

    ctl::String Description;
};

// Without fields or a Title it is just the kind, 2, on the wire. That still differs from having no
// record, which is kind 0.
class PhoneData final : public ZQKLayoutRecord<PhoneData> {
public:
    static constexpr std::uint16_t Kind = 2;
};

class EMailData final : public ZQKLayoutRecord<EMailData> {
public:
    static constexpr std::uint16_t Kind = 3;
    static constexpr const char* Title = "  EMail\r\n";
    static std::span<const ZQKField<EMailData>> Fields();

    ctl::String Subject;
    ctl::String Body;
    ctl::List<ctl::String> Files;  // the names of the attached files, in wire order
};

class FaxOverIPData final : public ZQKLayoutRecord<FaxOverIPData> {
public:
    static constexpr std::uint16_t Kind = 4;
};

class FaxData final : public ZQKLayoutRecord<FaxData> {
public:
    static constexpr std::uint16_t Kind = 5;
};

class PhoneCallbackData final : public ZQKLayoutRecord<PhoneCallbackData> {
public:
    static constexpr std::uint16_t Kind = 6;
    static constexpr const char* Title = "  PhoneCallback\r\n";
    static std::span<const ZQKField<PhoneCallbackData>> Fields();

    ctl::String PhoneNumber;
    ctl::String Description;
    // Counts days from midnight on 30 December 1899, with the time of day as the fraction: 2.25 is
    // 06:00 on 1 January 1900.
    double ProcessingTime = 0;  // an OLE date
    std::uint16_t NumOfAttempts = 0;
};

class VoiceOverIPCallbackData final : public ZQKLayoutRecord<VoiceOverIPCallbackData> {
public:
    static constexpr std::uint16_t Kind = 7;
};

class CallerData final : public ZQKLayoutRecord<CallerData> {
public:
    static constexpr std::uint16_t Kind = 8;
    static constexpr const char* Title = "  CallerData\r\n";
    static std::span<const ZQKField<CallerData>> Fields();

    ctl::String Name;
    ctl::String Group;
    ctl::String Description;
};

class MeetingData final : public ZQKLayoutRecord<MeetingData> {
public:
    static constexpr std::uint16_t Kind = 9;
    static constexpr const char* Title = "  MeetingData\r\n";
    static std::span<const ZQKField<MeetingData>> Fields();

    std::uint32_t SchedulerID = 0;
    ctl::String Description;
};

// The classes above, whose table walkers MediaRecords.cpp compiles.
#define ZQK_MEDIA_RECORDS(X) \
    X(VoiceOverIPData) \
    X(PhoneData) \
    X(EMailData) \
    X(FaxOverIPData) \
    X(FaxData) \
    X(PhoneCallbackData) \
    X(VoiceOverIPCallbackData) \
    X(CallerData) \
    X(MeetingData)
// Keeps sources that include this header from instantiating the base's members for each record
// themselves.
ZQK_MEDIA_RECORDS(ZQK_EXTERN_RECORD)

}  // namespace qsp
