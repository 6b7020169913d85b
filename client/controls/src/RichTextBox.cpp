#include "orvane/controls/RichTextBox.h"

#include <QTextDocument>

#include "zarno/ui/OleColor.h"
#include "orvane/controls/RtfTextDocument.h"

namespace {
constexpr int kTwipsPerInch = 1440;
constexpr int kDefaultTabTwips = 720;  // the rich-text box's default tab every half inch
}  // namespace

RichTextBox::RichTextBox(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ApplyLayout();
}

void RichTextBox::SetTextRTF(const QString& rtf) {
    m_TextRTF = rtf;
    FillTextDocument(*document(), rtf);
    ApplyLayout();
}

QString RichTextBox::Text() const { return document()->toPlainText(); }

void RichTextBox::SetBackColor(quint32 color) {
    m_BackColor = color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, OleColorToQColor(color, palette));
    setPalette(palette);
}

void RichTextBox::SetRightMargin(int twips) {
    m_RightMargin = twips > 0 ? twips : 0;
    ApplyLayout();
}

void RichTextBox::ApplyLayout() {
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    QTextOption option = document()->defaultTextOption();
    option.setTabStopDistance(static_cast<qreal>(kDefaultTabTwips) * dpi / kTwipsPerInch);
    document()->setDefaultTextOption(option);
    if (m_RightMargin > 0) {
        setLineWrapMode(QTextEdit::FixedPixelWidth);
        setLineWrapColumnOrWidth(static_cast<int>(static_cast<qint64>(m_RightMargin) * dpi / kTwipsPerInch));
    } else {
        setLineWrapMode(QTextEdit::WidgetWidth);
    }
}
