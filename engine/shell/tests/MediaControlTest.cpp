/*
 * Sends five request codes to a media control that has no connection and checks what comes back:
 * 100 and 102 are answered with the next higher code and result 109, while 105, 106 and 107 get no
 * answer.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ctl/XMLDocument.h"
#include "shell/MediaControl.h"

namespace corvex {

namespace {

class Answers : public MediaControl::Owner {
public:
    // The answer arrives as a raw pointer that the owner has to free, hence the unique_ptr.
    void OnGlimraAnswer(ctl::XMLDocument* answer) override { answers.emplace_back(answer); }
    std::vector<std::unique_ptr<ctl::XMLDocument>> answers;
};

TEST(MediaControl, WithoutAConnectionAStartOrStopIsAnsweredNotConnected)
{
    const struct {
        std::int32_t rid;
        std::int32_t answer;  // 0: freed without an answer
    } cases[] = {{100, 101}, {102, 103}, {105, 0}, {106, 0}, {107, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rid);
        Answers owner;
        MediaControl control(owner);
        auto* request = new ctl::XMLDocument;
        request->SetValue("CX.ID", std::uint32_t{4});
        request->SetValue("RID", c.rid);
        // The control takes the document over; the test does not free it, whether an answer
        // follows or not.
        control.SendRequest(request);
        if (c.answer == 0) {
            EXPECT_TRUE(owner.answers.empty());
            continue;
        }
        ASSERT_EQ(owner.answers.size(), 1u);
        std::int32_t rid = 0;
        std::int32_t result = 0;
        ctl::String text;
        owner.answers[0]->GetValue("RID", rid);
        owner.answers[0]->GetValue("RET.VAL", result);
        owner.answers[0]->GetValue("RET.DESC", text);
        EXPECT_EQ(rid, c.answer);
        EXPECT_EQ(result, 109);
        EXPECT_EQ(text, "You are not connected to Zarno Media Server.");
    }
}

}  // namespace

}  // namespace corvex
