#include "orvane/controls/RtfReader.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kLineSeparator = 0x2028;
constexpr std::int64_t kNumberLimit = 1'000'000'000;
constexpr std::size_t kMaxWordLength = 32;

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

char32_t FromCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) {
        return kCp1252High[byte - 0x80];
    }
    return byte;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kReplacement;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `pos` and advances past it; a malformed
// sequence yields U+FFFD and consumes one byte.
char32_t DecodeUtf8(std::string_view in, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(in[pos]);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        ++pos;
        return kReplacement;
    }
    if (pos + extra >= in.size()) {
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i <= extra; ++i) {
        const auto cont = static_cast<unsigned char>(in[pos + i]);
        if ((cont & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (cont & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += extra + 1;
    return cp;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

enum class Destination { Text, FontTable, ColorTable, Skip };

enum class Action {
    Paragraph, Line, Tab, Bold, Italic, Underline, UnderlineNone, FontSize, ForeColor, Font,
    AlignLeft, AlignCentre, AlignRight, AlignJustify, ParagraphDefault, Plain, DefaultFont,
    UnicodeSkip, Unicode, Red, Green, Blue, FontTable, ColorTable, SkipDestination, Symbol
};

struct ControlWord {
    std::string_view word;
    Action action;
    char32_t symbol = 0;
};

// The control words the reader acts on; every other word is ignored.
constexpr ControlWord kControlWords[] = {
    {"par", Action::Paragraph},        {"line", Action::Line},
    {"tab", Action::Tab},              {"b", Action::Bold},
    {"i", Action::Italic},             {"ul", Action::Underline},
    {"ulnone", Action::UnderlineNone}, {"fs", Action::FontSize},
    {"cf", Action::ForeColor},         {"f", Action::Font},
    {"ql", Action::AlignLeft},         {"qc", Action::AlignCentre},
    {"qr", Action::AlignRight},        {"qj", Action::AlignJustify},
    {"pard", Action::ParagraphDefault}, {"plain", Action::Plain},
    {"deff", Action::DefaultFont},     {"uc", Action::UnicodeSkip},
    {"u", Action::Unicode},            {"red", Action::Red},
    {"green", Action::Green},          {"blue", Action::Blue},
    {"fonttbl", Action::FontTable},    {"colortbl", Action::ColorTable},
    {"stylesheet", Action::SkipDestination}, {"info", Action::SkipDestination},
    {"pict", Action::SkipDestination}, {"object", Action::SkipDestination},
    {"header", Action::SkipDestination}, {"footer", Action::SkipDestination},
    {"footnote", Action::SkipDestination}, {"fldinst", Action::SkipDestination},
    {"listtable", Action::SkipDestination}, {"listoverridetable", Action::SkipDestination},
    {"rsidtbl", Action::SkipDestination}, {"generator", Action::SkipDestination},
    {"emdash", Action::Symbol, 0x2014}, {"endash", Action::Symbol, 0x2013},
    {"bullet", Action::Symbol, 0x2022}, {"lquote", Action::Symbol, 0x2018},
    {"rquote", Action::Symbol, 0x2019}, {"ldblquote", Action::Symbol, 0x201C},
    {"rdblquote", Action::Symbol, 0x201D},
};

const ControlWord* FindControlWord(std::string_view word) {
    for (const auto& entry : kControlWords) {
        if (entry.word == word) {
            return &entry;
        }
    }
    return nullptr;
}

struct GroupState {
    RtfCharFormat format;
    RtfAlignment alignment = RtfAlignment::Left;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;
};

class Parser {
public:
    explicit Parser(std::string_view in) : in_(in) {}

    RtfDocument Run() {
        // The caller checked that the text starts with "{\rtf".
        while (pos_ < in_.size() && !finished_) {
            const char c = in_[pos_];
            if (c == '{') {
                ++pos_;
                OpenGroup();
            } else if (c == '}') {
                ++pos_;
                CloseGroup();
            } else if (c == '\\') {
                ++pos_;
                ReadControl();
            } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                ++pos_;  // line breaks and other control bytes are not text in RTF
            } else {
                const char32_t cp = DecodeUtf8(in_, pos_);
                if (!SkipFallback()) {
                    Character(cp);
                }
            }
        }
        FlushHighSurrogate();
        if (!paragraph_.runs.empty()) {
            // A document that lacks its closing braces still ends its last paragraph.
            paragraph_.alignment = stack_.empty() ? lastAlignment_ : State().alignment;
            paragraph_.markFormat = stack_.empty() ? RtfCharFormat{} : State().format;
            doc_.paragraphs.push_back(std::move(paragraph_));
        }
        return std::move(doc_);
    }

private:
    GroupState& State() { return stack_.back(); }

    void OpenGroup() {
        pendingSkip_ = 0;
        if (stack_.empty()) {
            stack_.push_back(GroupState{});
        } else if (static_cast<int>(stack_.size()) >= RtfReader::kMaxGroupDepth) {
            ++overflow_;  // too deep: the group shares its parent's state
        } else {
            stack_.push_back(State());
        }
        ignorable_ = false;
    }

    void CloseGroup() {
        pendingSkip_ = 0;
        ignorable_ = false;
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (stack_.empty()) {
            finished_ = true;
            return;
        }
        if (State().destination == Destination::FontTable && !fontName_.empty()) {
            StoreFont();
        }
        lastAlignment_ = State().alignment;
        stack_.pop_back();
        if (stack_.empty()) {
            finished_ = true;  // text after the closing brace is not part of the document
        } else {
            lastAlignment_ = State().alignment;
        }
    }

    // Consumes one character of the ANSI fallback that follows \uN; true when
    // the character was skipped.
    bool SkipFallback() {
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return true;
        }
        return false;
    }

    void ReadControl() {
        if (pos_ >= in_.size()) {
            return;  // a lone backslash at the end
        }
        const char c = in_[pos_];
        if (!IsLetter(c)) {
            ++pos_;
            ReadControlSymbol(c);
            return;
        }
        const std::size_t start = pos_;
        while (pos_ < in_.size() && IsLetter(in_[pos_])) {
            ++pos_;
        }
        const std::string_view word = in_.substr(start, pos_ - start);
        bool negative = false;
        bool hasParam = false;
        std::int64_t value = 0;
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && IsDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        while (pos_ < in_.size() && IsDigit(in_[pos_])) {
            hasParam = true;
            value = std::min(value * 10 + (in_[pos_] - '0'), kNumberLimit);
            ++pos_;
        }
        if (pos_ < in_.size() && in_[pos_] == ' ') {
            ++pos_;
        }
        if (SkipFallback()) {
            return;
        }
        const int param = static_cast<int>(negative ? -value : value);
        const bool ignorable = ignorable_;
        ignorable_ = false;
        if (word.size() > kMaxWordLength) {
            return;
        }
        const ControlWord* entry = FindControlWord(word);
        if (stack_.empty()) {
            return;
        }
        if (ignorable && (entry == nullptr || (entry->action != Action::FontTable &&
                                               entry->action != Action::ColorTable))) {
            State().destination = Destination::Skip;
            return;
        }
        if (entry != nullptr) {
            Apply(*entry, hasParam, param);
        }
    }

    void ReadControlSymbol(char c) {
        if (c == '\'') {
            // \'hh: one Windows-1252 character
            int value = 0;
            int digits = 0;
            while (digits < 2 && pos_ < in_.size() && HexValue(in_[pos_]) >= 0) {
                value = value * 16 + HexValue(in_[pos_]);
                ++pos_;
                ++digits;
            }
            if (digits < 2 || SkipFallback()) {
                return;  // a truncated escape is dropped with its digits
            }
            Character(FromCp1252(static_cast<unsigned char>(value)));
            return;
        }
        if (SkipFallback()) {
            return;
        }
        switch (c) {
            case '\\':
            case '{':
            case '}':
                Character(static_cast<unsigned char>(c));
                break;
            case '~':
                Character(0x00A0);
                break;
            case '_':
                Character(0x2011);
                break;
            case '*':
                ignorable_ = true;
                break;
            case '\n':
            case '\r':
                if (!stack_.empty() && State().destination == Destination::Text) {
                    EndParagraph();
                }
                break;
            default:
                break;  // \- and unknown symbols show nothing
        }
    }

    void Apply(const ControlWord& entry, bool hasParam, int param) {
        GroupState& state = State();
        RtfCharFormat& format = state.format;
        const bool on = !hasParam || param != 0;
        switch (entry.action) {
            case Action::Paragraph:
                if (state.destination == Destination::Text) EndParagraph();
                break;
            case Action::Line: Character(kLineSeparator); break;
            case Action::Tab: Character(U'\t'); break;
            case Action::Symbol: Character(entry.symbol); break;
            case Action::Bold: format.bold = on; break;
            case Action::Italic: format.italic = on; break;
            case Action::Underline: format.underline = on; break;
            case Action::UnderlineNone: format.underline = false; break;
            case Action::FontSize:
                format.fontSize = hasParam ? std::clamp(param, RtfReader::kMinFontSize, RtfReader::kMaxFontSize)
                                           : RtfCharFormat{}.fontSize;
                break;
            case Action::ForeColor: format.color = std::max(param, 0); break;
            case Action::Font:
                if (state.destination == Destination::FontTable) {
                    if (!fontName_.empty()) StoreFont();
                    fontEntry_ = param;
                } else {
                    format.font = param;
                }
                break;
            case Action::AlignLeft: state.alignment = RtfAlignment::Left; break;
            case Action::AlignCentre: state.alignment = RtfAlignment::Centre; break;
            case Action::AlignRight: state.alignment = RtfAlignment::Right; break;
            case Action::AlignJustify: state.alignment = RtfAlignment::Justify; break;
            case Action::ParagraphDefault: state.alignment = RtfAlignment::Left; break;
            case Action::Plain:
                format = RtfCharFormat{};
                format.font = defaultFont_;
                break;
            case Action::DefaultFont:
                defaultFont_ = param;
                format.font = param;
                break;
            case Action::UnicodeSkip: state.unicodeSkip = std::clamp(param, 0, 8); break;
            case Action::Unicode: Unicode(param); break;
            case Action::Red: ColorPart(color_.red, param); break;
            case Action::Green: ColorPart(color_.green, param); break;
            case Action::Blue: ColorPart(color_.blue, param); break;
            case Action::FontTable:
                state.destination = Destination::FontTable;
                fontName_.clear();
                break;
            case Action::ColorTable:
                state.destination = Destination::ColorTable;
                colorSet_ = false;
                color_ = {};
                break;
            case Action::SkipDestination: state.destination = Destination::Skip; break;
        }
    }

    void ColorPart(std::uint8_t& part, int param) {
        if (State().destination == Destination::ColorTable) {
            part = static_cast<std::uint8_t>(std::clamp(param, 0, 255));
            colorSet_ = true;
        }
    }

    void Unicode(int param) {
        // \uN is a signed 16-bit UTF-16 unit.
        int value = std::clamp(param, -32768, 65535);
        if (value < 0) {
            value += 65536;
        }
        const auto unit = static_cast<char32_t>(value);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            FlushHighSurrogate();
            highSurrogate_ = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate_ != 0) {
            const char32_t cp = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
            highSurrogate_ = 0;
            Character(cp);
        } else {
            Character(unit);
        }
        pendingSkip_ = State().unicodeSkip;
    }

    void FlushHighSurrogate() {
        if (highSurrogate_ != 0) {
            highSurrogate_ = 0;
            Character(kReplacement);
        }
    }

    void Character(char32_t cp) {
        if (stack_.empty()) {
            return;
        }
        if (highSurrogate_ != 0 && !(cp >= 0xDC00 && cp <= 0xDFFF)) {
            highSurrogate_ = 0;
            Character(kReplacement);
        }
        switch (State().destination) {
            case Destination::Text: {
                std::string utf8;
                AppendUtf8(utf8, cp);
                auto& runs = paragraph_.runs;
                if (!runs.empty() && runs.back().format == State().format) {
                    runs.back().text += utf8;
                } else {
                    runs.push_back(RtfRun{std::move(utf8), State().format});
                }
                break;
            }
            case Destination::FontTable:
                if (cp == U';') {
                    StoreFont();
                } else if (fontName_.size() < 256) {
                    AppendUtf8(fontName_, cp);
                }
                break;
            case Destination::ColorTable:
                if (cp == U';') {
                    doc_.colors.push_back(colorSet_ ? std::optional<RtfColor>(color_) : std::nullopt);
                    colorSet_ = false;
                    color_ = {};
                }
                break;
            case Destination::Skip:
                break;
        }
    }

    void StoreFont() {
        const auto first = fontName_.find_first_not_of(' ');
        const auto last = fontName_.find_last_not_of(' ');
        doc_.fonts[fontEntry_] = first == std::string::npos ? std::string() : fontName_.substr(first, last - first + 1);
        fontName_.clear();
    }

    void EndParagraph() {
        paragraph_.alignment = State().alignment;
        paragraph_.markFormat = State().format;
        doc_.paragraphs.push_back(std::move(paragraph_));
        paragraph_ = RtfParagraph{};
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    bool finished_ = false;
    std::vector<GroupState> stack_;
    int overflow_ = 0;
    bool ignorable_ = false;
    int pendingSkip_ = 0;
    char32_t highSurrogate_ = 0;
    int defaultFont_ = 0;
    int fontEntry_ = 0;
    std::string fontName_;
    RtfColor color_;
    bool colorSet_ = false;
    RtfAlignment lastAlignment_ = RtfAlignment::Left;
    RtfParagraph paragraph_;
    RtfDocument doc_;
};

RtfDocument ReadPlainText(std::string_view text) {
    RtfDocument doc;
    RtfParagraph paragraph;
    std::string line;
    auto flush = [&] {
        if (!line.empty()) {
            paragraph.runs.push_back(RtfRun{std::move(line), RtfCharFormat{}});
        }
        doc.paragraphs.push_back(std::move(paragraph));
        paragraph = RtfParagraph{};
        line.clear();
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '\n') {
            ++pos;
            flush();
        } else if (text[pos] == '\r' || text[pos] == '\0') {
            ++pos;
        } else {
            AppendUtf8(line, DecodeUtf8(text, pos));
        }
    }
    if (!line.empty()) {
        flush();
    }
    return doc;
}

}  // namespace

std::optional<RtfColor> RtfDocument::Color(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= colors.size()) {
        return std::nullopt;
    }
    return colors[static_cast<std::size_t>(index)];
}

std::string RtfDocument::FontName(int font) const {
    const auto it = fonts.find(font);
    return it == fonts.end() ? std::string() : it->second;
}

std::string RtfDocument::PlainText() const {
    std::string text;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        for (const auto& run : paragraphs[i].runs) {
            text += run.text;
        }
    }
    return text;
}

RtfDocument RtfReader::Read(std::string_view rtf) {
    const auto start = rtf.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || rtf.substr(start, 5) != "{\\rtf") {
        return ReadPlainText(rtf);
    }
    return Parser(rtf.substr(start)).Run();
}
