// Fresh CHOICE values of every module, as a caller gets them before selecting
// and filling an alternative: the encoder refuses those whose first
// alternative needs a value, alone or inside the message that holds them, and
// writes those whose first alternative is NULL as their index.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "asn1gen/AlignedPer.h"
#include "h225/AliasAddress.h"
#include "h225/CallType.h"
#include "h225/FacilityReason.h"
#include "h225/H323_UU_PDU_h323_message_body.h"
#include "h225/H323_UserInformation.h"
#include "h225/Setup_UUIE_conferenceGoal.h"
#include "h225/TransportAddress.h"
#include "h245/DataType.h"
#include "h245/MultimediaSystemControlMessage.h"
#include "h4501/ServiceApdus.h"
#include "h4501/SupplementaryService.h"
#include "x691/PERStream.h"
#include "x880/ROS.h"

#include "h4502/testing/ApduFixtures.h"

namespace {

using asn1gen::testing::Bytes;
using asn1gen::testing::Decode;
using asn1gen::testing::Encode;
using asn1gen::testing::Fresh;
using asn1gen::testing::Refused;

struct FreshChoice {
    const char* name;
    std::function<std::unique_ptr<x691::ASNType>()> make;
    bool refused;
};

template <typename T>
std::function<std::unique_ptr<x691::ASNType>()> Made(std::function<T()> build)
{
    return [build] { return std::unique_ptr<x691::ASNType>(new T(build())); };
}

TEST(FreshChoices, TheEncoderRefusesAChoiceWithoutTheValueItsAlternativeNeeds)
{
    using h450::fixtures::Carrying;
    const FreshChoice cases[] = {
        {"x880::ROS", Fresh<x880::ROS>, true},
        {"h4501::ServiceApdus", Fresh<h4501::ServiceApdus>, true},
        {"h225::TransportAddress", Fresh<h225::TransportAddress>, true},
        {"h225::AliasAddress", Fresh<h225::AliasAddress>, true},
        {"h245::MultimediaSystemControlMessage", Fresh<h245::MultimediaSystemControlMessage>, true},
        {"h245::DataType", Fresh<h245::DataType>, true},
        // Inside what holds them: a list, a selected alternative, a message.
        {"a service APDU holding a fresh ROS",
         Made<h4501::SupplementaryService>([] { return Carrying(x880::ROS()); }), true},
        {"an invoke whose opcode is not selected",
         Made<x880::ROS>([] {
             x880::ROS ros;
             ros.SetTag(0, x691::DefaultTagClass);
             return ros;
         }),
         true},
        {"an envelope whose body is not selected", Fresh<h225::H323_UserInformation>, true},
        {"a body index past every alternative",
         Made<h225::H323_UU_PDU_h323_message_body>([] {
             h225::H323_UU_PDU_h323_message_body body;
             body.SetTag(40, x691::DefaultTagClass);
             return body;
         }),
         true},
        // Filled, or NULL alternatives, which are their index: nothing is missing.
        {"a service APDU holding an invoke",
         Made<h4501::SupplementaryService>([] { return Carrying(h450::fixtures::Invoke(1, 7)); }), false},
        {"h225::CallType", Fresh<h225::CallType>, false},
        {"h225::Setup_UUIE_conferenceGoal", Fresh<h225::Setup_UUIE_conferenceGoal>, false},
        {"h225::FacilityReason", Fresh<h225::FacilityReason>, false},
    };
    for (const FreshChoice& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool aligned : {true, false}) {
            SCOPED_TRACE(aligned ? "aligned" : "unaligned");
            auto value = c.make();
            x691::PERStream stream(aligned);
            value->Encode(stream);
            stream.CompleteEncoding();
            EXPECT_EQ(stream.Failed(), c.refused);
            if (c.refused)
                continue;
            // What is written reads back, and is written again alike.
            auto back = c.make();
            x691::PERStream in(stream.data, stream.size, aligned);
            ASSERT_TRUE(back->Decode(in));
            x691::PERStream again(aligned);
            back->Encode(again);
            again.CompleteEncoding();
            EXPECT_EQ(Bytes(again.data, again.data + again.size), Bytes(stream.data, stream.data + stream.size));
        }
    }
}

TEST(FreshChoices, AFreshRosIsRefusedWhereItsOctetsWouldNotReadBack)
{
    // The index of an invoke alone is one octet that no decoder takes for an
    // invoke; once selected and filled, the ROS encodes and reads back.
    x880::ROS ros;
    EXPECT_TRUE(Refused(ros));
    x880::ROS back;
    EXPECT_FALSE(Decode(back, Bytes{0x00}));
    ros = h450::fixtures::Invoke(1, 7);
    EXPECT_FALSE(Refused(ros));
    ASSERT_TRUE(Decode(back, Encode(ros)));
    EXPECT_EQ(back.Compare(ros), 0);
}

}  // namespace
