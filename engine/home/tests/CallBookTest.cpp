// Whose join or end answers the call the user placed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "corvex/home/CallBook.h"

namespace {

ctl::GlobalUniqueId Conference(std::uint32_t n)
{
    ctl::GlobalUniqueId id;
    id.Data1 = n;
    return id;
}

std::string Callee(const std::optional<ctl::String>& call)
{
    return call ? std::string(*call) : std::string("(none)");
}

// What reaches the engine while the call to "ada" waits: only the call's own
// join or end answers it; anything else leaves it waiting, so that its own
// answer still reaches the caller.
TEST(CallBook, OnlyTheCallsOwnJoinOrEndAnswersIt)
{
    const ctl::GlobalUniqueId forgotten = Conference(7);
    const struct {
        const char* what;
        bool join;  // a join, else an end
        bool known;
        std::uint16_t role;
        ctl::GlobalUniqueId conference;
        bool answers;
    } rows[] = {
        {"the join of a new conference as the caller", true, false, CallBook::CallerRole, Conference(1), true},
        {"a join of a new conference as the primary agent", true, false, 1, Conference(1), false},
        {"a join of a new conference as an invited agent", true, false, 3, Conference(1), false},
        {"a join of a new conference as the client", true, false, 5, Conference(1), false},
        {"a join as the caller of a conference the engine holds", true, true, CallBook::CallerRole, Conference(1),
         false},
        {"the end of a conference the engine never held", false, false, 0, Conference(1), true},
        {"the end of a conference the engine holds", false, true, 0, Conference(1), false},
        {"the end of a conference the engine forgot", false, false, 0, forgotten, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CallBook book;
        book.Forgot(forgotten);
        ASSERT_TRUE(book.Place("ada"));
        const std::optional<ctl::String> answered = row.join ? book.AnsweredByJoin(row.known, row.role)
                                                             : book.AnsweredByEnd(row.known, row.conference);
        EXPECT_EQ(Callee(answered), row.answers ? "ada" : "(none)");
        // Answered, the call is over; otherwise it still waits, and a second
        // call is refused.
        EXPECT_EQ(book.Place("bob"), row.answers);
        EXPECT_EQ(Callee(book.Drop()), row.answers ? "bob" : "ada");
    }
}

// The user's hang-up gives the waiting call up only when it names no line's
// conference: hanging up a line ends that line's conference alone.
TEST(CallBook, OnlyAHangUpOfNoLinesConferenceGivesTheCallUp)
{
    CallBook book;
    ASSERT_TRUE(book.Place("ada"));
    EXPECT_FALSE(book.HungUp(true));
    EXPECT_EQ(Callee(book.AnsweredByEnd(false, Conference(1))), "ada") << "the call was given up";
    ASSERT_TRUE(book.Place("ada"));
    EXPECT_EQ(Callee(book.HungUp(false)), "ada");
    EXPECT_FALSE(book.AnsweredByEnd(false, Conference(1)));
}

TEST(CallBook, NothingAnswersACallThatNoLongerWaits)
{
    CallBook book;
    EXPECT_FALSE(book.AnsweredByJoin(false, CallBook::CallerRole));
    EXPECT_FALSE(book.AnsweredByEnd(false, Conference(1)));
    ASSERT_TRUE(book.Place("ada"));
    EXPECT_EQ(Callee(book.Drop()), "ada");
    EXPECT_FALSE(book.AnsweredByEnd(false, Conference(1)));
    EXPECT_FALSE(book.Drop());
}

// The book remembers the last conferences forgotten, the newest first out of
// mind last; the session's end clears the call and the memory.
TEST(CallBook, RemembersTheLastForgottenConferencesUntilTheSessionEnds)
{
    CallBook book;
    for (std::uint32_t n = 1; n <= CallBook::ForgottenKept + 1; ++n)
        book.Forgot(Conference(n));
    const struct {
        std::uint32_t conference;
        bool remembered;
    } rows[] = {{1, false}, {2, true}, {CallBook::ForgottenKept + 1, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.conference);
        ASSERT_TRUE(book.Place("ada"));
        EXPECT_EQ(book.AnsweredByEnd(false, Conference(row.conference)).has_value(), !row.remembered);
        book.Drop();
    }

    ASSERT_TRUE(book.Place("ada"));
    book.Clear();
    EXPECT_FALSE(book.Drop()) << "the call outlived the session";
    ASSERT_TRUE(book.Place("ada"));
    EXPECT_EQ(Callee(book.AnsweredByEnd(false, Conference(2))), "ada") << "a forgotten conference outlived the session";
}

}  // namespace
