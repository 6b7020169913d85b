#pragma once

// Every generated type that a message can carry, checked by tshark's dissector
// of the published module: a sample of the message, steered to hold a sample
// of the type (each of its variants), must dissect without a malformed packet
// or an expert warning. Departures that the system keeps on purpose are
// allowed by type name: a sample steers around them, and tshark's complaints
// are expected only of a sample that must hold one to reach its target.
//
// A namespace's tshark program instantiates it with its message type:
//   INSTANTIATE_TEST_SUITE_P(H225, CarriedType,
//       ::testing::ValuesIn(Carried(h225_module(), {"h225::H323_UserInformation", "h225", {"h450"}})),
//       CarriedName);

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "x691/testing/TestBytes.h"
#include "x691/testing/TsharkOracle.h"
#include "asn1gen/Samples.h"

namespace asn1gen {

// The message that carries the types and the dissector that reads it. The
// samples fill octet strings with filler octets; where the dissector hands such
// octets to another protocol (H.450 APDUs, tunnelled H.245 messages), that
// protocol is named opaque and its octets show as plain data.
struct Envelope {
    const char* message;
    const char* dissector;
    std::vector<std::string> opaque = {};
    // For a message that travels only inside an octet string of another one
    // (an H.450 APDU in an H.225.0 envelope, an operation argument in an
    // invoke): puts the message's octets into the PDU that the dissector
    // reads. None: the message is that PDU.
    std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)> carrier = {};
    // Exact complaints that tshark makes about any sample in this envelope and
    // that say nothing against the encoding (an operation code of the samples
    // that it has no argument type for).
    std::set<std::string> expected = {};
};

struct CarriedCase {
    const SampleType* type;
    Envelope envelope;
};

namespace detail {

inline std::vector<CarriedCase> CasesOf(const SampleModule& module, const Envelope& envelope)
{
    auto& registry = SampleRegistry::Instance();
    registry.Add(module);
    std::vector<CarriedCase> cases;
    if (registry.Find(envelope.message) == nullptr)
        return cases;
    for (const auto& type : module.types)
        if (!type.stub && (type.name == std::string(envelope.message) || registry.Reaches(envelope.message, type.name)))
            cases.push_back({&type, envelope});
    return cases;
}

// Every case that the program's suites were instantiated with, once each, so
// that one run of tshark can dissect the samples of all of them.
inline std::vector<CarriedCase>& InstantiatedCases()
{
    static std::vector<CarriedCase> cases;
    return cases;
}

inline std::vector<CarriedCase> Instantiated(std::vector<CarriedCase> cases)
{
    auto& all = InstantiatedCases();
    for (const auto& c : cases) {
        const bool known = std::any_of(all.begin(), all.end(), [&](const CarriedCase& other) {
            return other.type == c.type && std::string(other.envelope.message) == c.envelope.message;
        });
        if (!known)
            all.push_back(c);
    }
    return cases;
}

}  // namespace detail

// The types of the module that the envelope's message can hold, the message
// itself included; empty while the message's own table is not written.
inline std::vector<CarriedCase> Carried(const SampleModule& module, Envelope envelope)
{
    return detail::Instantiated(detail::CasesOf(module, envelope));
}

// The types of the module that any of the envelopes' messages can hold, each
// carried by the first envelope whose message reaches it.
inline std::vector<CarriedCase> Carried(const SampleModule& module, const std::vector<Envelope>& envelopes)
{
    std::vector<CarriedCase> cases;
    std::set<std::string> taken;
    for (const auto& envelope : envelopes)
        for (const auto& c : detail::CasesOf(module, envelope))
            if (taken.insert(c.type->name).second)
                cases.push_back(c);
    return detail::Instantiated(std::move(cases));
}

// Test names carry the type; the parameter prints as the type and its message.
inline void PrintTo(const CarriedCase& c, std::ostream* out)
{
    *out << c.type->name << " in " << c.envelope.message;
}

inline std::string CarriedName(const ::testing::TestParamInfo<CarriedCase>& info)
{
    std::string name = info.param.type->name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Types whose encoding departs from the published module on purpose; tshark's
// complaints about a sample that holds one are expected.
inline const std::set<std::string>& KeptDepartures()
{
    static const std::set<std::string> kept = {
        // A CHOICE of cic and group, where the module has a SEQUENCE of both.
        "h225::CircuitIdentifier",
        // Public key and base point as single bit strings, where the module
        // has a point of two optional coordinates.
        "h235::ECKASDH",
        // Not departures: tshark's H.235 dissector does not decode the
        // toBeSigned of a SIGNED value ("something unknown here") and reads
        // the rest of the message out of step.
        "h235::SIGNED<h235::EncodedPwdCertToken>",
        "h235::SIGNED<h235::EncodedGeneralToken>",
        "h235::SIGNED<h225::EncodedFastStartToken>",
    };
    return kept;
}

class CarriedType : public ::testing::TestWithParam<CarriedCase> {
protected:
    void SetUp() override
    {
        if (!x691::testing::TsharkOracle::Available())
            GTEST_SKIP() << "tshark is not installed";
    }
};

// The samples of every variant of a case, as the dissector reads them.
struct CarriedPdus {
    std::vector<std::vector<std::uint8_t>> pdus;
    std::vector<bool> departing;  // per variant: holds a kept departure
    bool complete = false;        // every variant was made and encoded
    std::string failure;          // why not
};

inline CarriedPdus MakeCarriedPdus(const CarriedCase& c)
{
    const auto& [type, envelope] = c;
    CarriedPdus made;
    const SampleType* message = SampleRegistry::Instance().Find(envelope.message);
    if (message == nullptr) {
        made.failure = std::string("no samples of ") + envelope.message;
        return made;
    }
    for (unsigned variant = 0; variant < type->variants; ++variant) {
        Departures departures{KeptDepartures()};
        auto sample = MakeSample(*message, 0, 4, type->name, variant, &departures);
        bool failed = sample == nullptr;
        if (!failed) {
            made.pdus.push_back(EncodePER(*sample, true, &failed));
            made.departing.push_back(departures.held);
        }
        if (failed) {
            made.failure = std::string(type->name) + " variant " + std::to_string(variant) +
                           (sample == nullptr ? ": no sample" : ": the sample does not encode");
            return made;
        }
        if (envelope.carrier)
            made.pdus.back() = envelope.carrier(made.pdus.back());
    }
    made.complete = true;
    return made;
}

struct CarriedOutcome {
    CarriedPdus made;
    std::vector<x691::testing::TsharkResult> results;
};

// When the program runs many cases, tshark dissects the samples of every
// instantiated case in one run per dissector: starting it costs far more than
// a dissection. Cases whose samples do not encode are left to their own test,
// which reports why.
inline const CarriedOutcome* BatchedOutcome(const CarriedCase& c)
{
    using Key = std::pair<const SampleType*, std::string>;
    static const std::map<Key, CarriedOutcome> batch = [] {
        std::map<Key, CarriedOutcome> outcomes;
        std::map<std::pair<std::string, std::vector<std::string>>, std::vector<Key>> byDissector;
        for (const auto& each : detail::InstantiatedCases()) {
            CarriedPdus made = MakeCarriedPdus(each);
            if (!made.complete)
                continue;
            const Key key{each.type, each.envelope.message};
            outcomes[key].made = std::move(made);
            byDissector[{each.envelope.dissector, each.envelope.opaque}].push_back(key);
        }
        for (const auto& [dissector, keys] : byDissector) {
            std::vector<std::vector<std::uint8_t>> pdus;
            for (const auto& key : keys)
                pdus.insert(pdus.end(), outcomes[key].made.pdus.begin(), outcomes[key].made.pdus.end());
            const auto results = x691::testing::TsharkOracle::DecodeAll(dissector.first, pdus, dissector.second);
            std::size_t next = 0;
            for (const auto& key : keys) {
                auto& outcome = outcomes[key];
                outcome.results.assign(results.begin() + next, results.begin() + next + outcome.made.pdus.size());
                next += outcome.made.pdus.size();
            }
        }
        return outcomes;
    }();
    const auto found = batch.find({c.type, c.envelope.message});
    return found == batch.end() ? nullptr : &found->second;
}

TEST_P(CarriedType, TsharkDissectsItsMessageCleanly)
{
    const auto& envelope = GetParam().envelope;
    const CarriedOutcome* batched =
        ::testing::UnitTest::GetInstance()->test_to_run_count() > 1 ? BatchedOutcome(GetParam()) : nullptr;
    CarriedOutcome own;
    if (batched == nullptr) {
        own.made = MakeCarriedPdus(GetParam());
        ASSERT_TRUE(own.made.complete) << own.made.failure;
        own.results = x691::testing::TsharkOracle::DecodeAll(envelope.dissector, own.made.pdus, envelope.opaque);
    }
    const CarriedOutcome& outcome = batched ? *batched : own;
    ASSERT_EQ(outcome.results.size(), outcome.made.pdus.size());
    for (std::size_t variant = 0; variant < outcome.results.size(); ++variant) {
        SCOPED_TRACE(std::string(GetParam().type->name) + " variant " + std::to_string(variant));
        const auto& result = outcome.results[variant];
        ASSERT_TRUE(result.ran);
        if (outcome.made.departing[variant] || result.problems.empty())
            continue;
        for (const auto& problem : result.problems)
            if (envelope.expected.count(problem) == 0)
                ADD_FAILURE() << "tshark: " << problem
                              << "\n  octets: " << x691::testing::ToHex(outcome.made.pdus[variant]);
    }
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CarriedType);

}  // namespace asn1gen
