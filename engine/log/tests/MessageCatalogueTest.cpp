/*
 * Fixes the texts name_of gives for log codes, its DEFAULT answer for codes it does not hold, and
 * the number of codes it holds, so adding, losing or rewording an entry shows here.
 */
#include <gtest/gtest.h>

#include <string>

#include "corvex/log/MessageCatalogue.h"

namespace corvex {

TEST(MessageCatalogue, KnownCodesHaveTheirTexts)
{
    const struct {
        std::int32_t code;
        const char* text;
    } cases[] = {
        {1, "Unknown error."},
        {13, "Change status rejected. %d"},
        {18, "You did not participate in application sharing when request has been made."},
        {109, "You are not connected to Zarno Media Server."},
        {5025, "Message number: %d, System message number: %d, System message: %s"},
        {6001, "Connection with Gatekeeper failed. Error Code: %d."},
        {6036, "Queue Server Data. IP Address: %s, Port: %d, Tunnel Port: %d, Tunnel: %d."},
        {6039, "NetworkConnection::Disconnect() called."},
        {6219, "DisplayDevice object deleted."},
        {-111111, "FALSE MESSAGE"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(name_of(c.code), c.text) << c.code;
    // Only the start of this text is compared; the rest may change freely.
    EXPECT_EQ(std::string(name_of(3)).rfind("Internal API error. Please report to Velmora on ", 0), 0u);
}

TEST(MessageCatalogue, UnknownCodesAreDefault)
{
    // Probes gaps between known codes as well as both ends of the integer range.
    for (std::int32_t code : {0, 15, 16, 20, 99, 110, 5000, 5700, 5900, 6040, 6100, 6400, -1, INT32_MIN, INT32_MAX})
        EXPECT_STREQ(name_of(code), "DEFAULT") << code;
}

TEST(MessageCatalogue, HoldsNinetyFourCodes)
{
    int known = 0;
    // The range reaches below -111111, the negative code checked above. An entry outside it would
    // not be counted.
    for (std::int32_t code = -120000; code < 10000; ++code)
        if (std::string(name_of(code)) != "DEFAULT")
            ++known;
    EXPECT_EQ(known, 94);
}

}  // namespace corvex
