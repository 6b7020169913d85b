#include "orvane/commdialogs/TextBox.h"

#include <QFontMetrics>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "orvane/shell/Twips.h"

namespace commdialogs {

TextBox::TextBox(QWidget* parent, const char* name, const QRect& twips, const QFont& font, bool border)
    : QPlainTextEdit(parent)
{
    setObjectName(QLatin1String(name));
    setGeometry(orvane::Px(twips.x()), orvane::Px(twips.y()), orvane::Px(twips.width()), orvane::Px(twips.height()));
    setFont(font);
    setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
    setTabChangesFocus(true);
    // The margin around the text never costs a line: it takes at most what
    // the whole lines leave free of the box's height (less the pixel the box
    // keeps below its last line).
    const int room = height() - 2 * frameWidth();
    const int line = QFontMetrics(font).lineSpacing();
    const int lines = std::max(1, room / line);
    document()->setDocumentMargin(std::clamp((room - lines * line) / 2 - 1, 0, 4));
    // A box with room for one line only (a heading, a subject) is a one-line
    // box: no scroll bars and no wrapping.
    if (lines == 1) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    connect(this, &QPlainTextEdit::textChanged, this, &TextBox::Bound);
}

QString TextBox::Text() const
{
    return toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

void TextBox::SetText(const QString& text)
{
    m_Setting = true;
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setPlainText(lines);
    m_Setting = false;
    m_Length = Length();
}

void TextBox::Bound()
{
    if (m_Setting || m_MaxLength <= 0) {
        return;
    }
    // A text the window set past the limit may shrink but not grow.
    const int over = Length() - std::max(m_MaxLength, m_Length);
    if (over <= 0) {
        m_Length = Length();
        return;
    }
    // What went past the limit is the end of what was just typed or pasted,
    // right before the cursor.
    QTextCursor cursor = textCursor();
    const int end = cursor.position();
    cursor.setPosition(std::max(0, end - over));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    m_Setting = true;
    cursor.removeSelectedText();
    m_Setting = false;
    setTextCursor(cursor);
    m_Length = Length();
}

int TextBox::Length() const
{
    return static_cast<int>(document()->characterCount()) - 1;
}

QFont TextBox::TimesNewRoman(double points, bool bold, bool italic)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QString TrimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' ')) {
        ++first;
    }
    while (last > first && text[last - 1] == QLatin1Char(' ')) {
        --last;
    }
    return text.mid(first, last - first);
}

}  // namespace commdialogs
