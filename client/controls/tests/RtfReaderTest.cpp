// The reader against the documents the windows build, and against damaged input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RtfSamples.h"
#include "orvane/controls/RtfReader.h"

namespace {

// One paragraph as the reader should return it, with the text of its runs joined, so a case
// doesn't fix how the reader splits a paragraph into runs.
struct ParagraphExpectation {
    std::string text;
    RtfAlignment alignment;
};

struct DocumentCase {
    const char* name;
    std::string rtf;
    std::vector<ParagraphExpectation> paragraphs;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay in the same
// namespace as DocumentCase. Failure output then shows the case name.
void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

class RtfReaderDocuments : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(RtfReaderDocuments, ParagraphTextsAndAlignment) {
    const auto& c = GetParam();
    const RtfDocument doc = RtfReader::Read(c.rtf);
    // Fatal on purpose: the loop below indexes doc.paragraphs by the expected count and would run
    // past the end of a shorter result.
    ASSERT_EQ(doc.paragraphs.size(), c.paragraphs.size()) << doc.PlainText();
    for (std::size_t i = 0; i < c.paragraphs.size(); ++i) {
        std::string text;
        for (const auto& run : doc.paragraphs[i].runs) text += run.text;
        EXPECT_EQ(text, c.paragraphs[i].text) << "paragraph " << i;
        EXPECT_EQ(doc.paragraphs[i].alignment, c.paragraphs[i].alignment) << "paragraph " << i;
    }
}

using A = RtfAlignment;
INSTANTIATE_TEST_SUITE_P(
    ClientDocuments, RtfReaderDocuments,
    ::testing::Values(
        DocumentCase{"Information", samples::InformationDocument("Message is successfully sent."),
                     {{"Information!", A::Centre}, {"", A::Left}, {"Message is successfully sent.", A::Centre},
                      {"", A::Left}, {"", A::Left}}},
        DocumentCase{"Error", samples::ErrorDocument("Call user failed. "),
                     {{"Error!", A::Centre}, {"", A::Left}, {"Call user failed. ", A::Centre}}},
        DocumentCase{"WaitForAnswer", samples::TitledDocument("Progress Monitor", "Calling Ann Lee. Please wait...."),
                     {{"Progress Monitor", A::Centre}, {"", A::Left}, {"Calling Ann Lee. Please wait....", A::Centre}}},
        DocumentCase{"StatusPage", samples::kStatusDocument,
                     {{"Ann Lee", A::Left}, {"", A::Left}, {"Site:\t\t\tzarno.example", A::Left},
                      {"Gatekeeper:\t\t10.0.0.1", A::Left}, {"Logged In:\t\tYes", A::Left}, {"", A::Left},
                      {"Contact Center", A::Left}, {"Group:\t\t\tContact Center Group 1", A::Left},
                      {"Automatic Answer:\tNo", A::Left}, {"Available:\t\tYes", A::Left}, {"", A::Left}}},
        DocumentCase{"ItemCard", samples::kItemCardDocument,
                     {{"From:\t\tAnn Lee", A::Left}, {"Subject:\tHello", A::Left}, {"", A::Left},
                      {"Body text", A::Left}}},
        DocumentCase{"PlainText", "first line\r\nsecond line\n", {{"first line", A::Left}, {"second line", A::Left}}},
        DocumentCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtfReader, HeadingFormatsFollowTheControlWords) {
    const RtfDocument doc = RtfReader::Read(samples::InformationDocument("Hello"));
    ASSERT_EQ(doc.paragraphs.size(), 5u);
    EXPECT_EQ(doc.FontName(0), "Times New Roman");
    // The colour table begins with a bare semicolon, which makes entry 0 the automatic colour
    // without a value. Navy therefore sits at index 1, the one \cf1 selects.
    ASSERT_EQ(doc.colors.size(), 2u);
    EXPECT_FALSE(doc.colors[0].has_value());
    EXPECT_EQ(doc.Color(1), (RtfColor{0, 0, 128}));

    const RtfCharFormat heading = doc.paragraphs[0].runs.at(0).format;
    EXPECT_TRUE(heading.bold);
    EXPECT_TRUE(heading.italic);
    EXPECT_FALSE(heading.underline);
    // \fs counts half-points, so 40 means 20 points.
    EXPECT_EQ(heading.fontSize, 40);
    EXPECT_EQ(heading.color, 1);
    // "\cf0\ul\par": the heading's paragraph mark is underlined in the automatic colour.
    EXPECT_TRUE(doc.paragraphs[0].markFormat.underline);
    EXPECT_EQ(doc.paragraphs[0].markFormat.color, 0);

    const RtfCharFormat body = doc.paragraphs[2].runs.at(0).format;
    EXPECT_TRUE(body.bold);
    EXPECT_TRUE(body.italic);
    EXPECT_FALSE(body.underline);
    EXPECT_EQ(body.fontSize, 24);
    EXPECT_EQ(body.color, 0);
    // The two trailing empty lines: a 20-point one, then plain 12-point.
    EXPECT_EQ(doc.paragraphs[3].markFormat.fontSize, 40);
    EXPECT_FALSE(doc.paragraphs[4].markFormat.bold);
    EXPECT_EQ(doc.paragraphs[4].markFormat.fontSize, 24);
}

TEST(RtfReader, StatusPageSwitchesBoldAndItalicWithinALine) {
    const RtfDocument doc = RtfReader::Read(samples::kStatusDocument);
    // Index 2 because the name and an empty line come first. The source is Site:\b\tab\i\tab\tab
    // zarno.example, which gives a plain run, a bold tab, and a bold italic run holding the other
    // two tabs and the address.
    const auto& site = doc.paragraphs.at(2).runs;
    ASSERT_GE(site.size(), 3u);
    EXPECT_EQ(site[0].text, "Site:");
    EXPECT_FALSE(site[0].format.bold);
    EXPECT_TRUE(site.back().format.bold);
    EXPECT_TRUE(site.back().format.italic);
    EXPECT_EQ(site.back().text, "\t\tzarno.example");
    // "\ul\fs28 Contact Center": an underlined 14-point heading.
    const auto& heading = doc.paragraphs.at(6).runs.at(0);
    EXPECT_TRUE(heading.format.underline);
    EXPECT_EQ(heading.format.fontSize, 28);
}

TEST(RtfReader, EscapesAndUnicode) {
    const RtfDocument doc =
        RtfReader::Read("{\\rtf1\\ansi\\uc1 a\\\\b\\{c\\}d \\'e9\\'80 \\u8364?\\u-10179?\\u-8694? x\\~y\\emdash}");
    EXPECT_EQ(doc.PlainText(), "a\\b{c}d \xC3\xA9\xE2\x82\xAC \xE2\x82\xAC\xF0\x9F\x98\x8A x\xC2\xA0y\xE2\x80\x94");
}

TEST(RtfReader, UnknownControlWordsAndIgnorableDestinationsShowNothing) {
    // An unknown word vanishes together with its number and delimiting space, but the text after
    // it stays. Groups marked \* are dropped whole, and so are \stylesheet and \info, which carry
    // no such mark.
    const RtfDocument doc = RtfReader::Read(
        "{\\rtf1{\\*\\generator Writer 5;}{\\stylesheet{\\s0 Normal;}}\\frobnicate42 \\strike seen"
        "{\\*\\unknowndest hidden}{\\info{\\title hidden}} too\\par}");
    EXPECT_EQ(doc.PlainText(), "seen too");
}

TEST(RtfReader, ReadingStopsAtTheClosingBrace) {
    EXPECT_EQ(RtfReader::Read("{\\rtf1 inside} after").PlainText(), "inside");
    // Without its closing brace the last paragraph keeps its alignment.
    const RtfDocument open = RtfReader::Read("{\\rtf1\\qc centred");
    ASSERT_EQ(open.paragraphs.size(), 1u);
    EXPECT_EQ(open.paragraphs[0].alignment, RtfAlignment::Centre);
}

// Damaged input: never a crash, a hang or a runaway value.
struct MalformedCase {
    const char* name;
    std::string rtf;
    std::string text;
};

// Matters more here than above, since some inputs are 100000 braces deep and would flood a failure
// message.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class RtfReaderMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(RtfReaderMalformed, ReadsWhatItCan) {
    const RtfDocument doc = RtfReader::Read(GetParam().rtf);
    EXPECT_EQ(doc.PlainText(), GetParam().text);
    for (const auto& p : doc.paragraphs) {
        for (const auto& run : p.runs) {
            // The limits must hold on every run, whatever \fs asked for; HugeFontSize tries both a
            // number too large for an integer and a negative one.
            EXPECT_GE(run.format.fontSize, RtfReader::kMinFontSize);
            EXPECT_LE(run.format.fontSize, RtfReader::kMaxFontSize);
            EXPECT_GE(run.format.color, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, RtfReaderMalformed,
    ::testing::Values(
        MalformedCase{"MissingClosingBraces", "{\\rtf1{\\b bold{\\i both", "boldboth"},
        MalformedCase{"ExtraClosingBraces", "{\\rtf1 a}}}} b", "a"},
        MalformedCase{"TruncatedControlWord", "{\\rtf1 text\\", "text"},
        MalformedCase{"TruncatedHexEscape", "{\\rtf1 x\\'4", "x"},
        MalformedCase{"BadHexEscape", "{\\rtf1 x\\'zz}", "xzz"},
        MalformedCase{"HugeFontSize", "{\\rtf1\\fs99999999999999999999 big\\fs-5 small}", "bigsmall"},
        MalformedCase{"HugeColourIndex", "{\\rtf1{\\colortbl;\\red999\\green-4\\blue7;}\\cf4000000000 c\\cf-3 d}",
                      "cd"},
        MalformedCase{"OverlongControlWord", "{\\rtf1 " + std::string(5000, 'a').insert(0, "\\") + " ok}", "ok"},
        MalformedCase{"DeepNesting", "{\\rtf1 " + std::string(100000, '{') + "deep" + std::string(100000, '}') + "}",
                      "deep"},
        MalformedCase{"LoneSurrogates", "{\\rtf1\\u-10179?x\\u-8694?}", "\xEF\xBF\xBDx\xEF\xBF\xBD"},
        MalformedCase{"UnicodeSkipBeyondText", "{\\rtf1\\uc5\\u233 ab}c", "\xC3\xA9"},
        MalformedCase{"InvalidUtf8", "{\\rtf1 \xFF\xC3(}", "\xEF\xBF\xBD\xEF\xBF\xBD("},
        MalformedCase{"NulBytes", std::string("{\\rtf1 a\0b}", 11), "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
