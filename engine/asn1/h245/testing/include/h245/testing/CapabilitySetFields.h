#pragma once

// tshark's fields of the terminal capability set the call stack sends (the
// known message "TerminalCapabilitySetH2250"): G.723.1 and H.263 in one
// descriptor, H.225.0 multiplex with three multipoint capabilities.

#include <initializer_list>

#include "asn1gen/TsharkFields.h"

namespace h245::testing {

using Fields = asn1gen::TsharkFields;

// The parts' fields one after the other.
inline Fields Join(std::initializer_list<Fields> parts)
{
    Fields all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A multipoint capability as the call stack sends it: one media distribution
// capability, every flag clear.
inline const Fields kMultipoint = {
    {"h245.multicastCapability", "0"}, {"h245.multiUniCastConference", "0"}, {"h245.mediaDistributionCapability", "1"},
    {"h245.centralizedControl", "0"},  {"h245.distributedControl", "0"},     {"h245.centralizedAudio", "0"},
    {"h245.distributedAudio", "0"},    {"h245.centralizedVideo", "0"},       {"h245.distributedVideo", "0"}};

// Descriptor 1 offering entries 1 and 2 at once.
inline const Fields kDescriptorOfEntriesOneAndTwo = {
    {"h245.capabilityDescriptors", "1"},      {"h245.capabilityDescriptorNumber", "1"},
    {"h245.simultaneousCapabilities", "2"},   {"h245.AlternativeCapabilitySet", "1"},
    {"h245.CapabilityTableEntryNumber", "1"}, {"h245.AlternativeCapabilitySet", "1"},
    {"h245.CapabilityTableEntryNumber", "2"}};

// The set's fields from its sequence number on (after the request's).
inline Fields StackCapabilitySet()
{
    return Join({{{"h245.sequenceNumber", "1"},
                  {"h245.protocolIdentifier", "0.0.8.245.0.3"},
                  {"h245.multiplexCapability", "4"},
                  {"h245.maximumAudioDelayJitter", "60"}},
                 kMultipoint,
                 kMultipoint,
                 kMultipoint,
                 {{"h245.centralizedConferenceMC", "0"},
                  {"h245.decentralizedConferenceMC", "0"},
                  {"h245.rtcpVideoControlCapability", "0"},
                  {"h245.h261aVideoPacketization", "0"},
                  {"h245.logicalChannelSwitchingCapability", "0"},
                  {"h245.t120DynamicPortCapability", "0"},
                  {"h245.capabilityTable", "2"},
                  {"h245.capabilityTableEntryNumber", "1"},
                  {"h245.capability", "4"},
                  {"h245.receiveAudioCapability", "8"},
                  {"h245.maxAl_sduAudioFrames", "1"},
                  {"h245.silenceSuppression", "0"},
                  {"h245.capabilityTableEntryNumber", "2"},
                  {"h245.capability", "1"},
                  {"h245.receiveVideoCapability", "3"},
                  {"h245.qcifMPI", "1"},
                  {"h245.maxBitRate", "850"},
                  {"h245.unrestrictedVector", "0"},
                  {"h245.arithmeticCoding", "0"},
                  {"h245.advancedPrediction", "0"},
                  {"h245.pbFrames", "0"},
                  {"h245.temporalSpatialTradeOffCapability", "0"},
                  {"h245.errorCompensation", "0"}},
                 kDescriptorOfEntriesOneAndTwo});
}

}  // namespace h245::testing
