#include "orvane/controls/RtfEscape.h"

QString RtfEscape(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
            case u'\\': out += QLatin1String("\\\\"); continue;
            case u'{': out += QLatin1String("\\{"); continue;
            case u'}': out += QLatin1String("\\}"); continue;
            case u'\t': out += QLatin1String("\\tab "); continue;
            case u'\r':
                if (i + 1 < text.size() && text[i + 1] == u'\n') {
                    ++i;
                }
                out += QLatin1String("\\line ");
                continue;
            case u'\n': out += QLatin1String("\\line "); continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            continue;
        }
        if (c < 0x80) {
            out += QChar(c);
        } else {
            // RTF writes a UTF-16 unit as a signed 16-bit number.
            out += QLatin1String("\\u") + QString::number(static_cast<qint16>(c)) + QLatin1Char('?');
        }
    }
    return out;
}
