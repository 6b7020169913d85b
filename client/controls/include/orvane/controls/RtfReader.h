#pragma once

// Reader of the small RTF dialect that the client and the updater window write
// for their notices, pages and cards: font and colour tables, paragraphs, tabs,
// bold, italic, underline, size, colour, alignment and the character escapes.
// It has no toolkit dependency, so it can be fuzzed on its own; FillTextDocument
// (RtfTextDocument.h) turns its result into what the rich-text view shows.
//
// Any byte string is accepted: unknown control words are ignored, unbalanced
// braces and truncated control words end or skip quietly, numbers are clamped.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct RtfColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const RtfColor&) const = default;
};

enum class RtfAlignment { Left, Centre, Right, Justify };

struct RtfCharFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int fontSize = 24;  // half-points, as \fs writes them
    int font = 0;       // number in the font table
    int color = 0;      // index in the colour table; 0 is the automatic colour
    bool operator==(const RtfCharFormat&) const = default;
};

struct RtfRun {
    std::string text;  // UTF-8; '\t' for \tab, U+2028 for \line
    RtfCharFormat format;
};

struct RtfParagraph {
    RtfAlignment alignment = RtfAlignment::Left;
    std::vector<RtfRun> runs;
    // Format of the paragraph mark (\par); it sets the height of an empty line.
    RtfCharFormat markFormat;
};

struct RtfDocument {
    std::map<int, std::string> fonts;               // \fN -> face name
    std::vector<std::optional<RtfColor>> colors;    // nullopt: automatic colour
    std::vector<RtfParagraph> paragraphs;

    // The colour that a \cf index names, or nullopt for automatic or unknown.
    std::optional<RtfColor> Color(int index) const;
    // The face name of a font number, empty when the table lacks it.
    std::string FontName(int font) const;
    // Text of all paragraphs joined with '\n'.
    std::string PlainText() const;
};

class RtfReader {
public:
    // Limits that keep hostile input harmless.
    static constexpr int kMaxGroupDepth = 200;
    static constexpr int kMinFontSize = 2;     // half-points (1 pt)
    static constexpr int kMaxFontSize = 3276;  // half-points (1638 pt)

    // Reads an RTF document. Input that does not start with "{\rtf" is taken
    // as plain text, one paragraph per line, as the rich-text box shows it.
    static RtfDocument Read(std::string_view rtf);
};
