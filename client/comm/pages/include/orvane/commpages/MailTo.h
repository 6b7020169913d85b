#pragma once

#include <QString>
#include <QUrl>

// "Send e-mail" hands a user's address to the desktop's mail program as a
// "mailto:" link. Only a plain address (local part @ domain) becomes a link:
// text that would add mail parameters ("?subject=", "&cc="), a second address
// or anything the link does not read as one address is refused.
namespace commpages {

// True for a well-formed address, after blanks around it are trimmed.
bool IsMailAddress(const QString& address);

// "mailto:" and the trimmed address, percent-encoded; an empty link for an
// address that IsMailAddress refuses.
QUrl MailToUrl(const QString& address);

}  // namespace commpages
