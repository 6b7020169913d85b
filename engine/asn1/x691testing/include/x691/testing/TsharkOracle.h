#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace x691::testing {

// One field of tshark's dissection: its filter name and shown value.
struct TsharkField {
    std::string name;
    std::string show;
};

// What tshark made of one PDU.
struct TsharkResult {
    bool ran = false;                   // both tools ran and produced a dissection
    std::vector<TsharkField> fields;    // in dissection order
    std::vector<std::string> problems;  // malformed-packet marks and expert infos of warning or error level

    bool Clean() const { return ran && problems.empty(); }
    // The shown value of the first field of that name, or "<absent>".
    std::string Show(const std::string& name) const;
    // Every shown value of fields of that name, in order.
    std::vector<std::string> ShowAll(const std::string& name) const;
};

// Independent decoder for aligned PER of the published H.225.0 and H.245
// modules: pipes the octets through text2pcap into tshark, with a user link
// type bound to the dissector ("h225" for an H323-UserInformation, "h245dg"
// for a bare MultimediaSystemControlMessage).
class TsharkOracle {
public:
    // Whether tshark and text2pcap are installed.
    static bool Available();
    // Protocols named in `opaque` are switched off, so that octets a message
    // carries for them show as plain data instead of being dissected further.
    static TsharkResult Decode(const std::string& dissector, const std::vector<std::uint8_t>& octets,
                               const std::vector<std::string>& opaque = {});
    // Several PDUs in one run of the tools, one result each, in order.
    static std::vector<TsharkResult> DecodeAll(const std::string& dissector,
                                               const std::vector<std::vector<std::uint8_t>>& pdus,
                                               const std::vector<std::string>& opaque = {});
    // Every frame of a capture file, one result each, in order; decodeAs holds
    // tshark's "Decode As" values (such as "tcp.port==1503,tpkt"), preferences
    // its "-o" settings (such as "tcp.try_heuristic_first:TRUE").
    static std::vector<TsharkResult> DecodeCapture(const std::string& pcapFile,
                                                   const std::vector<std::string>& decodeAs,
                                                   const std::vector<std::string>& opaque = {},
                                                   const std::vector<std::string>& preferences = {});
};

}  // namespace x691::testing
