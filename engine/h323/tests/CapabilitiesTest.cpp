// Capability tables: numbering, descriptors, searches, the table built from a
// peer's capability set, merging and the relay's refill for each conference.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ControlPDUFixtures.h"
#include "TraceSink.h"
#include "h245/AlternativeCapabilitySet.h"
#include "h245/AudioCapability.h"
#include "h245/AudioCapability_g7231.h"
#include "h245/Capability.h"
#include "h245/CapabilityDescriptor.h"
#include "h245/CapabilityTableEntry.h"
#include "h245/DataType.h"
#include "h245/TerminalCapabilitySet.h"
#include "h323/G7231Capability.h"
#include "h323/H263Capability.h"
#include "h323/H323Capabilities.h"

namespace h323 {
namespace {

constexpr auto kTag = x691::DefaultTagClass;
// Given as the descriptor or the set argument of SetCapability, it asks for a new one behind those
// already there instead of naming a position.
constexpr unsigned kAppend = H323Capabilities::AppendPosition;

// Numbers of the table, then each descriptor's alternative sets as
// "{1}{2}", descriptors separated by blanks.
std::string Layout(const H323Capabilities& table)
{
    std::string text;
    // Entries come out in table order, which need not be number order: a capability that fills a
    // gap in the numbers still stands last.
    for (std::size_t i = 0; i < table.GetSize(); ++i)
        text += (i ? "," : "") + std::string(table.GetAt(i)->GetCapabilityName()) + "=" +
                std::to_string(table.GetAt(i)->GetCapabilityNumber());
    // The bar is written even without descriptors, so an empty table reads " |" and a table whose
    // capabilities are in no set ends in " |".
    text += " |";
    for (const H323SimultaneousCapabilities* descriptor : table.GetSet()) {
        text += " ";
        // One pair of braces is one alternative set. An empty set shows as "{}", so a test can
        // tell a set kept empty from one that was dropped.
        for (const H323CapabilityList* list : *descriptor) {
            text += "{";
            for (std::size_t k = 0; k < list->Size(); ++k)
                text += (k ? "," : "") + std::to_string((*list)[k]->GetCapabilityNumber());
            text += "}";
        }
    }
    return text;
}

// The caller gets a bare pointer and hands it straight to a table; the tests never delete one
// themselves. Number 0 is the state before a table has numbered it.
H323Capability* Audio(unsigned frames = 1)
{
    return new G7231Capability(frames, false);
}

// A capability set of a peer: entries (number, G.711 u-law when g711, else
// G.723.1 with `frames`) and one descriptor of single-number alternative sets.
struct PeerEntry {
    int number;
    bool g711;
    // Not read when g711 is set, so the cases pass 0 there.
    int frames;
};

// Every number in `alternatives` gets a set of its own within one descriptor. {5, 7} therefore
// says that 5 and 7 can be used together, not that one replaces the other.
h245::TerminalCapabilitySet PeerSet(const std::vector<PeerEntry>& entries, const std::vector<int>& alternatives)
{
    h245::TerminalCapabilitySet tcs;
    // Optional field 1 is the capability table and field 2, included further down, the
    // descriptors. A value stored in a field that is not included does not count as present.
    tcs.IncludeOptionalField(1);
    tcs.capabilityTable.SetSize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto& entry = static_cast<h245::CapabilityTableEntry&>(tcs.capabilityTable[i]);
        entry.capabilityTableEntryNumber.SetValue(entries[i].number);
        entry.IncludeOptionalField(0);
        // The tag has to be set before the getter is used, because it selects the alternative that
        // the getter returns. 4 is receiveAudioCapability.
        entry.capability.SetTag(4, kTag);
        auto& audio = *entry.capability.GetAudioCapability();
        if (entries[i].g711) {
            audio.SetTag(3, kTag);
            static_cast<x691::Integer&>(*audio.GetObject()).SetValue(20);
        } else {
            // Alternative 8 is g7231, whose frame count lies in a structure; alternative 3 above
            // holds a plain integer instead.
            audio.SetTag(8, kTag);
            audio.GetAudioCapability_g7231()->maxAl_sduAudioFrames.SetValue(entries[i].frames);
        }
    }
    tcs.IncludeOptionalField(2);
    // No SetSize comes first: this relies on the included array already having its element 0, and
    // so does set[0] in the loop below.
    auto& descriptor = static_cast<h245::CapabilityDescriptor&>(tcs.capabilityDescriptors[0]);
    descriptor.capabilityDescriptorNumber.SetValue(1);
    descriptor.IncludeOptionalField(0);
    descriptor.simultaneousCapabilities.SetSize(alternatives.size());
    for (std::size_t j = 0; j < alternatives.size(); ++j) {
        auto& set = static_cast<h245::AlternativeCapabilitySet&>(descriptor.simultaneousCapabilities[j]);
        static_cast<x691::Integer&>(set[0]).SetValue(alternatives[j]);
    }
    return tcs;
}

TEST(Capabilities, TableCases)
{
    // A case builds its own tables and returns what it saw as text, so no state passes from one
    // case to the next and a mismatch prints the whole layout.
    const struct {
        const char* name;
        std::function<std::string()> run;
        const char* expected;
    } cases[] = {
        {"the same object twice", [] {
             H323Capabilities table;
             H323Capability* audio = Audio();
             table.Add(audio);
             // The second Add is given a pointer the table already holds. It must neither list it
             // again nor renumber it, hence the single entry 1.
             table.Add(audio);
             return Layout(table);
         },
         "G.723.1=1 |"},
        {"copy and add take the lowest free number", [] {
             H323Capabilities table;
             for (int i = 0; i < 4; ++i)
                 table.Add(Audio());
             // Position 2 holds number 3, so the numbers left are 1, 2 and 4, and the copy made
             // next takes the free 3 rather than 5.
             table.Remove(table.GetAt(2));
             const H323Capability* copy = table.Copy(*table.GetAt(1));
             H323Capabilities other;
             for (int i = 0; i < 4; ++i)
                 other.Add(Audio());
             other.Remove(other.GetAt(2));
             // The same gap filled through Add: H.263 gets number 3 but is appended behind number
             // 4, since numbers are reused and positions are not.
             other.Add(new H263Capability(0, 1, 0, 850));
             return std::to_string(copy->GetCapabilityNumber()) + " " + Layout(other);
         },
         "3 G.723.1=1,G.723.1=2,G.723.1=4,H.263-QCIF=3 |"},
        {"set capability positions", [] {
             H323Capabilities table;
             // The returned position depends on what was appended. The first call creates
             // descriptor 0 and gives 0, the second adds set 1 to that descriptor and gives 1, and
             // the third creates descriptor 1 and gives 1, although its set is 0.
             const unsigned first = table.SetCapability(kAppend, kAppend, Audio());
             const unsigned second = table.SetCapability(0, kAppend, new H263Capability(0, 1, 0, 850));
             const unsigned third = table.SetCapability(kAppend, 0, Audio(2));
             return std::to_string(first) + std::to_string(second) + std::to_string(third) + " " + Layout(table);
         },
         "011 G.723.1=1,H.263-QCIF=2,G.723.1=3 | {1}{2} {3}"},
        {"peer's G.711 and G.723.1 give the G.723.1 copy", [] {
             H323Capabilities local;
             fixtures::FillRelayTable(local);
             // The local table has no G.711, so peer entry 5 finds no match and its set stays
             // empty. Entry 7 matches the local G.723.1, and the copy carries the peer's number 7
             // instead of the local 1.
             H323Capabilities remote(local, PeerSet({{5, true, 0}, {7, false, 4}}, {5, 7}));
             return Layout(remote);
         },
         "G.723.1=7 | {}{7}"},
        {"find by H.245 conferenceCapability", [] {
             H323Capabilities table;
             fixtures::FillRelayTable(table);
             // Created after the table is filled, so that the lines written by the filling are not
             // counted.
             testing::TraceSink sink;
             h245::Capability conference;
             // Alternative 12 names no medium that the table could hold. The search answers null
             // after its one opening line.
             conference.SetTag(12, kTag);
             const bool none = table.FindCapability(conference) == nullptr;
             return std::to_string(none) + " " + std::to_string(sink.Traces().size()) + " " + sink.Traces()[0];
         },
         "1 1 H323\tH323Capabilities::FindCapability(h245::capability) - conferenceCapability\r\n"},
        {"simultaneous", [] {
             H323Capabilities table;
             fixtures::FillRelayTable(table);
             // A number is also simultaneous with itself, as the third digit shows. Number 3 is in
             // no set, so both questions about it give 0.
             return std::to_string(table.AreSimultaneous(1, 2)) + std::to_string(table.AreSimultaneous(2, 1)) +
                    std::to_string(table.AreSimultaneous(1, 1)) + std::to_string(table.AreSimultaneous(1, 3)) +
                    std::to_string(table.IsListed(2)) + std::to_string(table.IsListed(3));
         },
         "111010"},
        {"merge of empty tables", [] {
             H323Capabilities table;
             H323Capabilities empty;
             testing::TraceSink sink;
             const bool accepted = table.Merge(empty);
             // Just the last line is compared, so lines that Merge writes before its verdict do
             // not matter here.
             return std::to_string(accepted) + " " + sink.Traces().back();
         },
         "0 H245\tH323Capabilities::Merge - received capability set is rejected\r\n"},
        {"get at the size", [] {
             H323Capabilities table;
             fixtures::FillRelayTable(table);
             // The relay table has two entries. Position 1 is the last valid one, and position 2,
             // equal to the size, gives null rather than reading past the end.
             return std::to_string(table.GetAt(1) != nullptr) + std::to_string(table.GetAt(2) != nullptr);
         },
         "10"},
        {"refilled through RemoveAll", [] {
             H323Capabilities table;
             fixtures::FillRelayTable(table);
             // Filling a table that is already full must replace its content: without that, four
             // entries would be listed and the new ones would be numbered 3 and 4.
             fixtures::FillRelayTable(table);
             return Layout(table);
         },
         "G.723.1=1,H.263-QCIF=2 | {1}{2}"},
        {"remove drops emptied sets and descriptors", [] {
             H323Capabilities table;
             fixtures::FillRelayTable(table);
             table.SetCapability(kAppend, 0, Audio(2));
             // Joins number 4 to the set that the line above created with number 3, giving {1}{2}
             // {3,4} before anything is removed.
             table.SetCapability(1, 0, new H263Capability(1, 1, 0, 850));
             // Removes number 2. Its set becomes empty and disappears, while number 1 keeps the
             // first descriptor alive.
             table.Remove(table.GetAt(1));
             std::string text = Layout(table) + " /";
             table.Remove(table.GetAt(1));
             // Position 1 held number 3 at the line above and holds number 4 now. With both gone
             // the second descriptor has no set left and goes too.
             table.Remove(table.GetAt(1));
             // Null is accepted and changes nothing.
             table.Remove(nullptr);
             return text + " " + Layout(table);
         },
         "G.723.1=1,G.723.1=3,H.263-(S)QCIF=4 | {1} {3,4} / G.723.1=1 | {1}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.expected);
    }
}

TEST(Capabilities, SearchesByKindNameAndPDU)
{
    H323Capabilities table;
    fixtures::FillRelayTable(table);
    testing::TraceSink sink;

    EXPECT_EQ(table.FindCapability(ctl::String("H.263-QCIF")), table.GetAt(1));
    // Names are compared in full: the shorter "H.263" does not find "H.263-QCIF". A failed search
    // leaves its opening line without a "found" line.
    EXPECT_EQ(table.FindCapability(ctl::String("H.263")), nullptr);
    // The match ignores frame count and silence suppression: 4 frames with Annex A find the
    // table's entry of 1 frame without it.
    EXPECT_EQ(table.FindCapability(G7231Capability(4, true)), table.GetAt(0));
    // Subtype -1 matches whatever subtype the video capability has. Subtype 3 for audio finds
    // nothing, because G.723.1 has subtype 8.
    EXPECT_EQ(table.FindCapability(H323Capability::e_Video, -1), table.GetAt(1));
    EXPECT_EQ(table.FindCapability(H323Capability::e_Audio, 3), nullptr);

    h245::DataType dataType;
    // The table's own entry writes the data type that is then searched for. The trace shows the
    // search passing on to the one by main type and subtype, with subtype 3.
    table.GetAt(1)->OnSendingPDU(dataType);
    EXPECT_EQ(table.FindCapability(dataType), table.GetAt(1));
    h245::Capability nonStandard;
    // The audio choice inside is left as constructed, which reads as nonStandard, so the search
    // takes the path for non-standard capabilities and finds none.
    nonStandard.SetTag(4, kTag);
    EXPECT_EQ(table.FindCapability(nonStandard), nullptr);

    // The whole list is compared, so the order of the searches above is part of the expectation: a
    // new search needs its lines at the same place here.
    const std::vector<std::string> expected = {
        "H323\tH323Capabilities::FindCapability - capabilityName: \"H.263-QCIF\"\r\n",
        "H323\tH323Capabilities::FindCapability - found capability\r\n",
        "H323\tH323Capabilities::FindCapability - capabilityName: \"H.263\"\r\n",
        "H323\tH323Capabilities::FindCapability(H323Capability) - capability: G.723.1 <0>\r\n",
        "H323\tH323Capabilities::FindCapability(H323Capability) - found capability: G.723.1 <1>\r\n",
        "H323\tH323Capabilities::FindCapability(main, uint) - Video subtype = -1\r\n",
        "H323\tH323Capabilities::FindCapability(main, uint) - found capability H.263-QCIF <2>\r\n",
        "H323\tH323Capabilities::FindCapability(main, uint) - Audio subtype = 3\r\n",
        "H323\tH323Capabilities::FindCapability(h245::DataType) - videoData \r\n",
        "H323\tH323Capabilities::FindCapability(main, uint) - Video subtype = 3\r\n",
        "H323\tH323Capabilities::FindCapability(main, uint) - found capability H.263-QCIF <2>\r\n",
        "H323\tH323Capabilities::FindCapability(h245::capability) - receiveAudioCapability\r\n",
        "H323\tH323Capabilities::FindCapability(main, sub, uint) - Audio nonStandard\r\n",
    };
    EXPECT_EQ(sink.Traces(), expected);
}

TEST(Capabilities, AddAndCopyTraceTheirCapability)
{
    testing::TraceSink sink;
    H323Capabilities table;
    table.Add(Audio());
    // The source already has number 1 in this table, so its copy gets 2. The line shows the number
    // after it was assigned, and Copy writes its own line without one from Add.
    table.Copy(*table.GetAt(0));
    const std::vector<std::string> expected = {
        "H323\tH323Capabilities::Add - added G.723.1 <1>\r\n",
        "H323\tH323Capabilities::Copy - added capability G.723.1 <2>\r\n",
    };
    EXPECT_EQ(sink.Traces(), expected);
}

TEST(Capabilities, CapabilitySetFromTheTable)
{
    // Without descriptors nothing is written.
    H323Capabilities lone;
    // Add lists a capability but puts it into no descriptor. The set then stays without table and
    // descriptors alike, not with the table alone.
    lone.Add(Audio());
    h245::TerminalCapabilitySet none;
    lone.BuildCapabilitySet(none);
    EXPECT_FALSE(none.HasOptionalField(1));
    EXPECT_FALSE(none.HasOptionalField(2));

    // A set that SetCapability left empty is not written; descriptor numbers
    // stay those of the positions.
    H323Capabilities table;
    // Set position 2 in a new descriptor leaves positions 0 and 1 as empty sets, so the table has
    // three sets and the message just one.
    table.SetCapability(0, 2, Audio());
    table.SetCapability(1, 0, new H263Capability(0, 1, 0, 850));
    h245::TerminalCapabilitySet tcs;
    table.BuildCapabilitySet(tcs);
    ASSERT_TRUE(tcs.HasOptionalField(2));
    ASSERT_EQ(tcs.capabilityDescriptors.GetSize(), 2u);
    const auto& first = static_cast<const h245::CapabilityDescriptor&>(tcs.capabilityDescriptors[0]);
    // Descriptor numbers start at 1: position 0 is written as 1 and position 1 as 2.
    EXPECT_EQ(first.capabilityDescriptorNumber.GetValue(), 1);
    EXPECT_EQ(first.simultaneousCapabilities.GetSize(), 1u);
    const auto& second = static_cast<const h245::CapabilityDescriptor&>(tcs.capabilityDescriptors[1]);
    EXPECT_EQ(second.capabilityDescriptorNumber.GetValue(), 2);
}

TEST(Capabilities, RelaySetIsTheSameAfterEveryRefill)
{
    H323Capabilities table;
    std::vector<fixtures::Bytes> sets;
    for (int conference = 0; conference < 3; ++conference) {
        // The same table is used for all three passes. If numbering went on from the last
        // conference, the second message would differ from the first.
        fixtures::FillRelayTable(table);
        H323ControlPDU pdu;
        pdu.BuildTerminalCapabilitySet(table, 60, 1, false);
        sets.push_back(fixtures::Encoded(pdu));
    }
    EXPECT_EQ(sets[0], sets[1]);
    EXPECT_EQ(sets[0], sets[2]);
    // Ties the refilled table's message to the fixture's octets as well, so three equal but
    // changed messages would still fail.
    EXPECT_EQ(sets[0], fixtures::BuiltPDUs()[5].octets);
}

TEST(Capabilities, MergedDescriptorsOutliveTheReceivedTable)
{
    H323Capabilities local;
    fixtures::FillRelayTable(local);
    H323Capabilities peer;
    {
        // Held by a pointer local to the block, so the received table is destroyed before the
        // layout is read. Both peer entries match the one local G.723.1 and become numbers 3 and
        // 4.
        auto received =
            std::make_unique<H323Capabilities>(local, PeerSet({{3, false, 2}, {4, false, 1}}, {3, 4}));
        EXPECT_TRUE(peer.Merge(*received));
    }
    // The descriptors are the received table's, over its capabilities, which
    // are still alive: one copy of G.723.1 (number 3) joined the peer table.
    EXPECT_EQ(Layout(peer), "G.723.1=3 | {3}{4}");
    // The answer comes from the descriptors: number 4 counts although the peer table lists number
    // 3 alone.
    EXPECT_TRUE(peer.AreSimultaneous(3, 4));
    // Descriptor 0, set 1, first alternative: this is number 4, reachable through the descriptor
    // and not through the table. Reading its name needs the object to be alive still.
    const H323Capability* other = (*peer.GetSet()[0])[1]->operator[](0);
    EXPECT_EQ(other->GetCapabilityName(), "G.723.1");
    peer.RemoveAll();
    EXPECT_EQ(Layout(peer), " |");
}

}  // namespace
}  // namespace h323
