/*
 * Checks the error a client gets for a class that is not registered, and how a long name is
 * shortened in it. The server is never connected: the class lookup fails before anything needs the
 * bus.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/automation/Server.h"

namespace {

// The error of a failed activation, as the caller receives it.
sdbus::Error CreateError(platform::automation::Server& server, const std::string& progId)
{
    try {
        server.CreateInstance(progId, ":1.7");
    } catch (const sdbus::Error& error) {
        return error;
    }
    ADD_FAILURE() << "CreateInstance of an unknown class succeeded";
    return sdbus::Error("", "");
}

TEST(Server, AnUnknownClassNameIsEchoedCutToItsFirst256Bytes)
{
    platform::automation::Server server("com.example.Test", "/com/example/Test");
    // The four dots are the three of the cut and the sentence's own full stop. In the last case
    // byte 256 is the second half of a character, so the cut moves back to 255 and drops both
    // halves.
    const struct {
        std::string progId;
        std::string message;
    } cases[] = {
        {"Some.Class", "No class is registered for Some.Class."},
        {std::string(256, 'x'), "No class is registered for " + std::string(256, 'x') + "."},
        {std::string(10 << 20, 'x'), "No class is registered for " + std::string(256, 'x') + "...."},
        // A two-byte character across the limit is left out whole.
        {std::string(255, 'x') + "\xC3\xA9" + "y", "No class is registered for " + std::string(255, 'x') + "...."},
    };
    for (const auto& c : cases) {
        const auto error = CreateError(server, c.progId);
        EXPECT_EQ(error.getName(), "com.example.Test.Error.CLASS_E_CLASSNOTAVAILABLE");
        EXPECT_EQ(error.getMessage(), c.message) << c.progId.size();
    }
}

}  // namespace
