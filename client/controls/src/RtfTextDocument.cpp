#include "orvane/controls/RtfTextDocument.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "orvane/controls/RtfReader.h"

namespace {

Qt::Alignment ToQtAlignment(RtfAlignment alignment) {
    switch (alignment) {
        case RtfAlignment::Centre: return Qt::AlignHCenter;
        case RtfAlignment::Right: return Qt::AlignRight;
        case RtfAlignment::Justify: return Qt::AlignJustify;
        case RtfAlignment::Left: break;
    }
    return Qt::AlignLeft;
}

QTextCharFormat ToQtFormat(const RtfDocument& doc, const RtfCharFormat& format) {
    QTextCharFormat out;
    // Whole-pixel glyph advances, as the rich-text box measures text: a label
    // that ends just short of a tab stop then stays short of it, where
    // fractional advances may carry it past by a hair and move its value to
    // the next stop.
    out.setFontHintingPreference(QFont::PreferFullHinting);
    out.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
    out.setFontItalic(format.italic);
    out.setFontUnderline(format.underline);
    out.setFontPointSize(format.fontSize / 2.0);
    const std::string face = doc.FontName(format.font);
    if (!face.empty()) {
        out.setFontFamilies({QString::fromStdString(face)});
    }
    if (const auto color = doc.Color(format.color)) {
        out.setForeground(QColor(color->red, color->green, color->blue));
    }
    return out;
}

}  // namespace

void FillTextDocument(QTextDocument& document, const QString& rtf) {
    const QByteArray utf8 = rtf.toUtf8();
    const RtfDocument doc = RtfReader::Read(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));

    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    bool first = true;
    for (const auto& paragraph : doc.paragraphs) {
        QTextBlockFormat blockFormat;
        blockFormat.setAlignment(ToQtAlignment(paragraph.alignment));
        // The paragraph mark's format gives an empty line its height.
        const QTextCharFormat markFormat = ToQtFormat(doc, paragraph.markFormat);
        if (first) {
            cursor.setBlockFormat(blockFormat);
            cursor.setBlockCharFormat(markFormat);
            first = false;
        } else {
            cursor.insertBlock(blockFormat, markFormat);
        }
        for (const auto& run : paragraph.runs) {
            cursor.insertText(QString::fromStdString(run.text), ToQtFormat(doc, run.format));
        }
    }
    cursor.endEditBlock();
}
