#include "orvane/commpages/MailTo.h"

#include <QRegularExpression>

namespace commpages {

namespace {

// The local part's characters without those a link gives a meaning to
// ('?', '&', '%', ',', ';' and blanks); domain labels of letters, digits and
// inner hyphens.
const QRegularExpression& AddressPattern()
{
    static const QRegularExpression kPattern(QStringLiteral(
        "^[A-Za-z0-9!#$'*+/=^_`{|}~-]+(\\.[A-Za-z0-9!#$'*+/=^_`{|}~-]+)*"
        "@[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return kPattern;
}

}  // namespace

bool IsMailAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    return trimmed.size() <= 254 && AddressPattern().match(trimmed).hasMatch();
}

QUrl MailToUrl(const QString& address)
{
    if (!IsMailAddress(address)) {
        return {};
    }
    const QByteArray encoded = QUrl::toPercentEncoding(address.trimmed(), "@");
    return QUrl::fromEncoded(QByteArrayLiteral("mailto:") + encoded, QUrl::StrictMode);
}

}  // namespace commpages
