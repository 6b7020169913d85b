// Capabilities: what the G.723.1 and H.263 capabilities write into H.245, how
// they adapt to a peer's entries and data types, and their names and order.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "TraceSink.h"
#include "h245/AudioCapability.h"
#include "h245/AudioCapability_g7231.h"
#include "h245/Capability.h"
#include "h245/DataType.h"
#include "h245/H263VideoCapability.h"
#include "h245/NonStandardParameter.h"
#include "h245/VideoCapability.h"
#include "h323/G7231Capability.h"
#include "h323/H263Capability.h"

namespace h323 {
namespace {

constexpr auto kTag = x691::DefaultTagClass;

// The caller must pair the field index with the value that belongs to it. An absent field gives
// "-", so it cannot be mistaken for a field that is present with some value.
std::string Optional(const h245::H263VideoCapability& h263, unsigned field, const x691::Integer& value)
{
    return h263.HasOptionalField(field) ? std::to_string(value.GetValue()) : "-";
}

// The media value below a capability or data type, in a short text form.
std::string AudioText(const h245::AudioCapability& audio)
{
    std::string text = audio.GetTagName();
    // The getter gives null for an alternative other than g7231, and the text is then the tag name
    // alone.
    if (const auto* g7231 = audio.GetAudioCapability_g7231())
        text += " frames=" + std::to_string(g7231->maxAl_sduAudioFrames.GetValue()) +
                " silence=" + std::to_string(g7231->silenceSuppression.GetValue());
    return text;
}

std::string VideoText(const h245::VideoCapability& video)
{
    std::string text = video.GetTagName();
    if (const auto* h263 = video.GetH263VideoCapability()) {
        // The indices follow the picture sizes: 0 SQCIF, 1 QCIF, 2 CIF, 3 4CIF. The bit rate is no
        // optional field and is printed in any case.
        text += " sqcif=" + Optional(*h263, 0, h263->sqcifMPI) + " qcif=" + Optional(*h263, 1, h263->qcifMPI) +
                " cif=" + Optional(*h263, 2, h263->cifMPI) + " cif4=" + Optional(*h263, 3, h263->cif4MPI) +
                " rate=" + std::to_string(h263->maxBitRate.GetValue()) + " flags=";
        // One digit per flag in the order of this list, so a changed flag can be told from its
        // place in the expected text.
        for (const x691::Boolean* flag :
             {&h263->unrestrictedVector, &h263->arithmeticCoding, &h263->advancedPrediction, &h263->pbFrames,
              &h263->temporalSpatialTradeOffCapability, &h263->errorCompensation})
            text += flag->GetValue() ? "1" : "0";
    }
    return text;
}

// Works for h245::Capability and h245::DataType alike, since both offer the two getters and
// GetTagName. The tag name in front tells an entry from a data type.
template <typename Choice>
std::string MediaText(const Choice& choice)
{
    std::string text = choice.GetTagName() + " ";
    if (const auto* audio = choice.GetAudioCapability())
        return text + AudioText(*audio);
    if (const auto* video = choice.GetVideoCapability())
        return text + VideoText(*video);
    // Reached when the alternative holds neither audio nor video.
    return text + "?";
}

// A peer's entry or data type: alternative `alternative` holding G.723.1.
template <typename Choice>
Choice PeerG7231(unsigned alternative, int frames, bool silenceSuppression)
{
    Choice choice;
    // `alternative` must be an audio one for the type: 4, 5 or 6 for a capability, 3 for a data
    // type. The getter result is dereferenced below without a check.
    choice.SetTag(alternative, kTag);
    auto& audio = *choice.GetAudioCapability();
    audio.SetTag(8, kTag);
    audio.GetAudioCapability_g7231()->maxAl_sduAudioFrames.SetValue(frames);
    audio.GetAudioCapability_g7231()->silenceSuppression.SetValue(silenceSuppression);
    return choice;
}

template <typename Choice>
Choice PeerH263(unsigned alternative, int maxBitRate)
{
    Choice choice;
    choice.SetTag(alternative, kTag);
    auto& video = *choice.GetVideoCapability();
    // Alternative 3 is H.263. No picture size is included, so the bit rate is the one value such a
    // peer states.
    video.SetTag(3, kTag);
    video.GetH263VideoCapability()->maxBitRate.SetValue(maxBitRate);
    return choice;
}

std::string Written(const H323Capability& capability)
{
    // A fresh entry for each call, so nothing of an earlier write can show up in the text.
    h245::Capability entry;
    return capability.OnSendingPDU(entry) ? MediaText(entry) : "refused";
}

std::string WrittenDataType(const H323Capability& capability)
{
    h245::DataType dataType;
    return capability.OnSendingPDU(dataType) ? MediaText(dataType) : "refused";
}

std::string Result(bool accepted, const H323Capability& capability)
{
    // The capability comes by reference and is written here, after the caller's OnReceivedPDU has
    // run as the other argument. The text therefore shows the adapted state, or for a refusal that
    // the state was kept.
    return std::string(accepted ? "taken: " : "refused: ") + Written(capability);
}

// Shared by the cases and constant. A case that adapts one of them works on a clone, so the order
// of the cases does not matter.
const G7231Capability kRelayAudio(1, false);
// The first three arguments are the SQCIF, QCIF and CIF intervals, and 0 leaves the size out of
// the message. This one offers QCIF alone, at a bit rate of 850.
const H263Capability kRelayVideo(0, 1, 0, 850);

TEST(Capability, WritersReadersNamesAndOrder)
{
    const struct {
        const char* name;
        std::function<std::string()> run;
        const char* expected;
    } cases[] = {
        {"G.723.1 entry", [] { return Written(kRelayAudio); },
         "receiveAudioCapability g7231 frames=1 silence=0"},
        {"G.723.1 data type", [] { return WrittenDataType(kRelayAudio); }, "audioData g7231 frames=1 silence=0"},
        {"G.723.1 with Annex A", [] { return Written(G7231Capability(4, true)); },
         "receiveAudioCapability g7231 frames=4 silence=1"},
        {"H.263 QCIF entry", [] { return Written(kRelayVideo); },
         "receiveVideoCapability h263VideoCapability sqcif=- qcif=1 cif=- cif4=- rate=850 flags=000000"},
        {"H.263 QCIF data type", [] { return WrittenDataType(kRelayVideo); },
         "videoData h263VideoCapability sqcif=- qcif=1 cif=- cif4=- rate=850 flags=000000"},
        {"H.263 (S)QCIF entry", [] { return Written(H263Capability(1, 1, 0, 850)); },
         "receiveVideoCapability h263VideoCapability sqcif=1 qcif=1 cif=- cif4=- rate=850 flags=000000"},
        {"names", [] {
             // The name follows the sizes present: SQCIF with QCIF gives "(S)QCIF", CIF alone
             // gives "CIF", and no size at all gives the bare "H.263".
             return std::string(kRelayAudio.GetCapabilityName()) + "|" + kRelayVideo.GetCapabilityName() + "|" +
                    H263Capability(1, 1, 0, 850).GetCapabilityName() + "|" +
                    H263Capability(0, 0, 2, 850).GetCapabilityName() + "|" +
                    H263Capability(0, 0, 0, 850).GetCapabilityName();
         },
         "G.723.1|H.263-QCIF|H.263-(S)QCIF|H.263-CIF|H.263"},
        {"describe", [] {
             // The number has to be set on a copy because the shared capability is constant.
             // Describe puts it in angle brackets behind the name.
             auto copy = kRelayAudio.Clone();
             copy->SetCapabilityNumber(1);
             return std::string(copy->Describe());
         },
         "G.723.1 <1>"},
        {"peer with more frames leaves 1", [] {
             auto mine = kRelayAudio.Clone();
             // The smaller frame count wins, min(1, 4) = 1. Silence suppression needs both sides,
             // so the peer's true does not switch it on here.
             return Result(mine->OnReceivedPDU(PeerG7231<h245::Capability>(4, 4, true)), *mine);
         },
         "taken: receiveAudioCapability g7231 frames=1 silence=0"},
        {"peer with fewer frames lowers 4 to 2", [] {
             G7231Capability mine(4, true);
             // The other way round: min(4, 2) = 2, and the peer's false switches off the
             // suppression this side had. Alternative 6, receive and transmit, is accepted like 4.
             return Result(mine.OnReceivedPDU(PeerG7231<h245::Capability>(6, 2, false)), mine);
         },
         "taken: receiveAudioCapability g7231 frames=2 silence=0"},
        {"transmitAudioCapability refused", [] {
             G7231Capability mine(4, true);
             // Alternative 5 says what the peer can send, which is no basis for sending to it. The
             // refusal leaves both fields alone: 4 frames and suppression on.
             return Result(mine.OnReceivedPDU(PeerG7231<h245::Capability>(5, 2, false)), mine);
         },
         "refused: receiveAudioCapability g7231 frames=4 silence=1"},
        {"audio data type of the peer", [] {
             G7231Capability mine(4, false);
             // In a data type the audio alternative is 3. The frame count adapts as for an entry,
             // min(4, 3) = 3.
             return Result(mine.OnReceivedPDU(PeerG7231<h245::DataType>(3, 3, true), true), mine);
         },
         "taken: receiveAudioCapability g7231 frames=3 silence=0"},
        {"video data type is not audio", [] {
             G7231Capability mine(4, false);
             // Alternative 2 of a data type is video, so the audio capability refuses it and stays
             // as it was.
             return Result(mine.OnReceivedPDU(PeerH263<h245::DataType>(2, 100), false), mine);
         },
         "refused: receiveAudioCapability g7231 frames=4 silence=0"},
        {"bit rate lowered to 500", [] {
             auto mine = kRelayVideo.Clone();
             // min(850, 500) = 500. The peer's entry includes no picture size, yet qcif=1 remains:
             // this step adapts the bit rate and not the sizes.
             return Result(mine->OnReceivedPDU(PeerH263<h245::Capability>(1, 500)), *mine);
         },
         "taken: receiveVideoCapability h263VideoCapability sqcif=- qcif=1 cif=- cif4=- rate=500 flags=000000"},
        {"bit rate 1000 keeps 850", [] {
             auto mine = kRelayVideo.Clone();
             // The peer's higher limit does not raise the own one, min(850, 1000) = 850.
             return Result(mine->OnReceivedPDU(PeerH263<h245::DataType>(2, 1000), true), *mine);
         },
         "taken: receiveVideoCapability h263VideoCapability sqcif=- qcif=1 cif=- cif4=- rate=850 flags=000000"},
        {"transmitVideoCapability refused", [] {
             auto mine = kRelayVideo.Clone();
             // The number 2 means video in a data type but transmitVideoCapability in an entry.
             // The rate stays 850 although the entry says 500.
             return Result(mine->OnReceivedPDU(PeerH263<h245::Capability>(2, 500)), *mine);
         },
         "refused: receiveVideoCapability h263VideoCapability sqcif=- qcif=1 cif=- cif4=- rate=850 flags=000000"},
        {"SetTxFrames 300", [] {
             G7231Capability mine(1, false);
             // The count is limited to 256, so 300 ends there, and the receive count keeps its 1.
             // On the video capability the same call has no effect.
             mine.SetTxFrames(300);
             H263Capability video(0, 1, 0, 850);
             video.SetTxFrames(300);
             return std::to_string(mine.GetTxFrames()) + " " + std::to_string(mine.GetRxFrames()) + " " +
                    std::to_string(video.GetTxFrames());
         },
         "256 1 1"},
        {"order", [] {
             // Audio sorts before video. Two G.723.1 capabilities compare equal even with
             // different frames and suppression, which is also why a table search can match them.
             return std::to_string(kRelayAudio.Compare(kRelayVideo)) + " " +
                    std::to_string(kRelayVideo.Compare(kRelayAudio)) + " " +
                    std::to_string(kRelayAudio.Compare(G7231Capability(4, true)));
         },
         "-1 1 0"},
        {"kinds", [] {
             // Three digits each for main type, subtype and default session: 0, 8, 1 for the audio
             // and 1, 3, 2 for the video capability. The last digit is the refused non-standard
             // match.
             return std::to_string(kRelayAudio.GetMainType()) + std::to_string(kRelayAudio.GetSubType()) +
                    std::to_string(kRelayAudio.GetDefaultSessionID()) + " " +
                    std::to_string(kRelayVideo.GetMainType()) + std::to_string(kRelayVideo.GetSubType()) +
                    std::to_string(kRelayVideo.GetDefaultSessionID()) + " " +
                    std::to_string(kRelayAudio.MatchesNonStandard(h245::NonStandardParameter()));
         },
         "081 132 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.expected);
    }
}

TEST(Capability, DirectionFromThePeersEntry)
{
    // The video step records the direction before it decides; the audio step
    // leaves it alone.
    const struct {
        // The tag number of the peer's entry. Video numbers run receive, transmit, both (1, 2, 3),
        // whereas 10 is the transmit and 11 the receive one of its pair.
        unsigned alternative;
        H323Capability::CapabilityDirection direction;
    } cases[] = {
        {1, H323Capability::e_Receive},  {2, H323Capability::e_Transmit},    {3, H323Capability::e_ReceiveAndTransmit},
        {11, H323Capability::e_Receive}, {10, H323Capability::e_Transmit},   {17, H323Capability::e_ReceiveAndTransmit},
        {12, H323Capability::e_NoDirection}, {14, H323Capability::e_NoDirection}, {0, H323Capability::e_Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alternative);
        H263Capability video(0, 1, 0, 850);
        h245::Capability entry;
        entry.SetTag(c.alternative, kTag);
        // The answer is not looked at, because a refused entry sets the direction too: alternative
        // 2 is refused in the table of cases above and still gives e_Transmit.
        video.OnReceivedPDU(entry);
        EXPECT_EQ(video.GetCapabilityDirection(), c.direction);
    }
    G7231Capability audio(1, false);
    audio.OnReceivedPDU(PeerG7231<h245::Capability>(4, 1, false));
    // The entry is receiveAudioCapability, for which the video step would have recorded e_Receive.
    EXPECT_EQ(audio.GetCapabilityDirection(), H323Capability::e_Unknown);
}

TEST(Capability, FrameTraceLines)
{
    testing::TraceSink sink;
    // The sink exists before the capability and the whole list is compared, so neither
    // construction nor adaptation may write any further line.
    G7231Capability audio(4, false);
    ASSERT_TRUE(audio.OnReceivedPDU(PeerG7231<h245::Capability>(4, 2, false)));
    // The first line comes from the table entry and speaks of tx frames; this call, a data type
    // with true as its second argument, is the one that speaks of rx frames.
    ASSERT_TRUE(audio.OnReceivedPDU(PeerG7231<h245::DataType>(3, 2, false), true));
    const std::vector<std::string> expected = {
        "H323\tH323AudioCapability::OnReceivedPDU - capability tx frames left at 1 as remote allows 1\r\n",
        "H323\tH323AudioCapability::OnReceivedPDU - capability rx frames left at 1 as remote allows 1\r\n",
    };
    EXPECT_EQ(sink.Traces(), expected);
}

TEST(Capability, CloneKeepsTheMediaFields)
{
    G7231Capability audio(4, true);
    // Neither the transmit count nor the number is a constructor argument, so a clone built from
    // the constructor arguments alone would lose both.
    audio.SetTxFrames(3);
    audio.SetCapabilityNumber(9);
    const auto copy = audio.Clone();
    EXPECT_EQ(Written(*copy), Written(audio));
    EXPECT_EQ(copy->GetTxFrames(), 3u);
    EXPECT_EQ(copy->GetCapabilityNumber(), 9u);

    // Four different values, so that a clone mixing up two sizes or the bit rate would write a
    // different text.
    H263Capability video(1, 2, 3, 400);
    EXPECT_EQ(Written(*video.Clone()), Written(video));
}

}  // namespace
}  // namespace h323
