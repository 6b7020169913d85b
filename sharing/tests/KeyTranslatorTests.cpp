/*
 * Plays short key sequences into a KeyTranslator and checks which key events reach the protocol
 * writer. Each case gets a fresh translator and a RecordingWriter, which overrides WriteKeyEvent
 * to keep the events as text. The steps run in order, since what a release sends depends on the
 * keysym remembered from the press of the same key code. The collected lines are then compared as
 * a whole, so an extra, absent or misplaced event fails the case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glimra/protocol/ClientMessageWriter.h"
#include "glimra/protocol/MemoryOutStream.h"
#include "glimra/protocol/ProtocolParams.h"
#include "glimra/viewer/KeyTranslator.h"

namespace glimra {

namespace {

class RecordingWriter : public ClientMessageWriter {
public:
    RecordingWriter() : ClientMessageWriter(params_, out_) {}
    void WriteKeyEvent(uint32_t key, bool down) override
    {
        // The keysym is written in decimal, so a press with 0x61 becomes "97 down".
        events.push_back(std::to_string(key) + (down ? " down" : " up"));
    }

    std::vector<std::string> events;

private:
    ProtocolParams params_;
    MemoryOutStream out_;
};

// One step of a case: a press of a key code with the keysym it gives (0 for
// a dead key), a release, or the loss of the focus.
struct Step {
    enum Kind { kPress, kRelease, kReleaseAll } kind;
    unsigned keycode = 0;
    uint32_t keysym = 0;
};

}  // namespace

TEST(KeyTranslator, PressedKeysAreReleasedAsTheyWereSent)
{
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> events;
    };
    // In the focus case the keys are pressed in the order 64, 37, 54 but released as 37, 54, 64,
    // which gives 65507, 99, 65513. The closing release of 54 adds nothing because ReleaseAll has
    // already dropped that key.
    const Case cases[] = {
        {"press and release", {{Step::kPress, 38, 0x61}, {Step::kRelease, 38}}, {"97 down", "97 up"}},
        {"a release sends the keysym of the press although Shift changed it since",
         {{Step::kPress, 50, 0xffe1}, {Step::kPress, 38, 0x41}, {Step::kRelease, 50}, {Step::kRelease, 38}},
         {"65505 down", "65 down", "65505 up", "65 up"}},
        {"the same key again with another keysym releases the first",
         {{Step::kPress, 38, 0x61}, {Step::kPress, 38, 0x41}, {Step::kRelease, 38}},
         {"97 down", "97 up", "65 down", "65 up"}},
        {"the same key again with the same keysym repeats the press",
         {{Step::kPress, 38, 0x61}, {Step::kPress, 38, 0x61}}, {"97 down", "97 down"}},
        {"a dead key sends nothing, nor does its release", {{Step::kPress, 21, 0}, {Step::kRelease, 21}}, {}},
        {"a release of a key never pressed sends nothing", {{Step::kRelease, 38}}, {}},
        {"losing the focus releases every held key in key-code order",
         {{Step::kPress, 64, 0xffe9}, {Step::kPress, 37, 0xffe3}, {Step::kPress, 54, 0x63}, {Step::kReleaseAll},
          {Step::kRelease, 54}},
         {"65513 down", "65507 down", "99 down", "65507 up", "99 up", "65513 up"}},
    };
    for (const Case& c : cases) {
        KeyTranslator keyboard;
        RecordingWriter writer;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::kPress: keyboard.Press(writer, step.keycode, step.keysym); break;
            case Step::kRelease: keyboard.Release(writer, step.keycode); break;
            case Step::kReleaseAll: keyboard.ReleaseAll(writer); break;
            }
        }
        EXPECT_EQ(writer.events, c.events) << c.what;
        EXPECT_FALSE(keyboard.HoldsKeys() && c.steps.back().kind == Step::kReleaseAll) << c.what;
    }
}

}  // namespace glimra
