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
    explicit Parser(std::string_view in) : m_In(in) {}

    RtfDocument Run() {
        // The caller checked that the text starts with "{\rtf".
        while (m_Pos < m_In.size() && !m_Finished) {
            const char c = m_In[m_Pos];
            if (c == '{') {
                ++m_Pos;
                OpenGroup();
            } else if (c == '}') {
                ++m_Pos;
                CloseGroup();
            } else if (c == '\\') {
                ++m_Pos;
                ReadControl();
            } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                ++m_Pos;  // line breaks and other control bytes are not text in RTF
            } else {
                const char32_t cp = DecodeUtf8(m_In, m_Pos);
                if (!SkipFallback()) {
                    Character(cp);
                }
            }
        }
        FlushHighSurrogate();
        if (!m_Paragraph.runs.empty()) {
            // A document that lacks its closing braces still ends its last paragraph.
            m_Paragraph.alignment = m_Stack.empty() ? m_LastAlignment : State().alignment;
            m_Paragraph.markFormat = m_Stack.empty() ? RtfCharFormat{} : State().format;
            m_Doc.paragraphs.push_back(std::move(m_Paragraph));
        }
        return std::move(m_Doc);
    }

private:
    GroupState& State() { return m_Stack.back(); }

    void OpenGroup() {
        m_PendingSkip = 0;
        if (m_Stack.empty()) {
            m_Stack.push_back(GroupState{});
        } else if (static_cast<int>(m_Stack.size()) >= RtfReader::kMaxGroupDepth) {
            ++m_Overflow;  // too deep: the group shares its parent's state
        } else {
            m_Stack.push_back(State());
        }
        m_Ignorable = false;
    }

    void CloseGroup() {
        m_PendingSkip = 0;
        m_Ignorable = false;
        if (m_Overflow > 0) {
            --m_Overflow;
            return;
        }
        if (m_Stack.empty()) {
            m_Finished = true;
            return;
        }
        if (State().destination == Destination::FontTable && !m_FontName.empty()) {
            StoreFont();
        }
        m_LastAlignment = State().alignment;
        m_Stack.pop_back();
        if (m_Stack.empty()) {
            m_Finished = true;  // text after the closing brace is not part of the document
        } else {
            m_LastAlignment = State().alignment;
        }
    }

    // Consumes one character of the ANSI fallback that follows \uN; true when
    // the character was skipped.
    bool SkipFallback() {
        if (m_PendingSkip > 0) {
            --m_PendingSkip;
            return true;
        }
        return false;
    }

    void ReadControl() {
        if (m_Pos >= m_In.size()) {
            return;  // a lone backslash at the end
        }
        const char c = m_In[m_Pos];
        if (!IsLetter(c)) {
            ++m_Pos;
            ReadControlSymbol(c);
            return;
        }
        const std::size_t start = m_Pos;
        while (m_Pos < m_In.size() && IsLetter(m_In[m_Pos])) {
            ++m_Pos;
        }
        const std::string_view word = m_In.substr(start, m_Pos - start);
        bool negative = false;
        bool hasParam = false;
        std::int64_t value = 0;
        if (m_Pos < m_In.size() && m_In[m_Pos] == '-' && m_Pos + 1 < m_In.size() && IsDigit(m_In[m_Pos + 1])) {
            negative = true;
            ++m_Pos;
        }
        while (m_Pos < m_In.size() && IsDigit(m_In[m_Pos])) {
            hasParam = true;
            value = std::min(value * 10 + (m_In[m_Pos] - '0'), kNumberLimit);
            ++m_Pos;
        }
        if (m_Pos < m_In.size() && m_In[m_Pos] == ' ') {
            ++m_Pos;
        }
        if (SkipFallback()) {
            return;
        }
        const int param = static_cast<int>(negative ? -value : value);
        const bool ignorable = m_Ignorable;
        m_Ignorable = false;
        if (word.size() > kMaxWordLength) {
            return;
        }
        const ControlWord* entry = FindControlWord(word);
        if (m_Stack.empty()) {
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
            while (digits < 2 && m_Pos < m_In.size() && HexValue(m_In[m_Pos]) >= 0) {
                value = value * 16 + HexValue(m_In[m_Pos]);
                ++m_Pos;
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
                m_Ignorable = true;
                break;
            case '\n':
            case '\r':
                if (!m_Stack.empty() && State().destination == Destination::Text) {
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
                    if (!m_FontName.empty()) StoreFont();
                    m_FontEntry = param;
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
                format.font = m_DefaultFont;
                break;
            case Action::DefaultFont:
                m_DefaultFont = param;
                format.font = param;
                break;
            case Action::UnicodeSkip: state.unicodeSkip = std::clamp(param, 0, 8); break;
            case Action::Unicode: Unicode(param); break;
            case Action::Red: ColorPart(m_Color.red, param); break;
            case Action::Green: ColorPart(m_Color.green, param); break;
            case Action::Blue: ColorPart(m_Color.blue, param); break;
            case Action::FontTable:
                state.destination = Destination::FontTable;
                m_FontName.clear();
                break;
            case Action::ColorTable:
                state.destination = Destination::ColorTable;
                m_ColorSet = false;
                m_Color = {};
                break;
            case Action::SkipDestination: state.destination = Destination::Skip; break;
        }
    }

    void ColorPart(std::uint8_t& part, int param) {
        if (State().destination == Destination::ColorTable) {
            part = static_cast<std::uint8_t>(std::clamp(param, 0, 255));
            m_ColorSet = true;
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
            m_HighSurrogate = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF && m_HighSurrogate != 0) {
            const char32_t cp = 0x10000 + ((m_HighSurrogate - 0xD800) << 10) + (unit - 0xDC00);
            m_HighSurrogate = 0;
            Character(cp);
        } else {
            Character(unit);
        }
        m_PendingSkip = State().unicodeSkip;
    }

    void FlushHighSurrogate() {
        if (m_HighSurrogate != 0) {
            m_HighSurrogate = 0;
            Character(kReplacement);
        }
    }

    void Character(char32_t cp) {
        if (m_Stack.empty()) {
            return;
        }
        if (m_HighSurrogate != 0 && !(cp >= 0xDC00 && cp <= 0xDFFF)) {
            m_HighSurrogate = 0;
            Character(kReplacement);
        }
        switch (State().destination) {
            case Destination::Text: {
                std::string utf8;
                AppendUtf8(utf8, cp);
                auto& runs = m_Paragraph.runs;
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
                } else if (m_FontName.size() < 256) {
                    AppendUtf8(m_FontName, cp);
                }
                break;
            case Destination::ColorTable:
                if (cp == U';') {
                    m_Doc.colors.push_back(m_ColorSet ? std::optional<RtfColor>(m_Color) : std::nullopt);
                    m_ColorSet = false;
                    m_Color = {};
                }
                break;
            case Destination::Skip:
                break;
        }
    }

    void StoreFont() {
        const auto first = m_FontName.find_first_not_of(' ');
        const auto last = m_FontName.find_last_not_of(' ');
        m_Doc.fonts[m_FontEntry] = first == std::string::npos ? std::string() : m_FontName.substr(first, last - first + 1);
        m_FontName.clear();
    }

    void EndParagraph() {
        m_Paragraph.alignment = State().alignment;
        m_Paragraph.markFormat = State().format;
        m_Doc.paragraphs.push_back(std::move(m_Paragraph));
        m_Paragraph = RtfParagraph{};
    }

    std::string_view m_In;
    std::size_t m_Pos = 0;
    bool m_Finished = false;
    std::vector<GroupState> m_Stack;
    int m_Overflow = 0;
    bool m_Ignorable = false;
    int m_PendingSkip = 0;
    char32_t m_HighSurrogate = 0;
    int m_DefaultFont = 0;
    int m_FontEntry = 0;
    std::string m_FontName;
    RtfColor m_Color;
    bool m_ColorSet = false;
    RtfAlignment m_LastAlignment = RtfAlignment::Left;
    RtfParagraph m_Paragraph;
    RtfDocument m_Doc;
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
