#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The generated pages of the client: the status document of the Status page
// and the address card of a user (the Current User page and the detail pane
// of the address book). Each is one RTF text with a common head that names
// the user in underlined bold italic 20-point text. Every text that comes
// from the engine passes through RtfEscape, so that a name or an address can
// never change the document around it; plain ASCII text stays as it is.
namespace PageDocument {

// The values the status document shows.
struct StatusFacts {
    QString FirstName;
    QString LastName;
    QString SiteName;
    QString Gatekeeper;
    bool LoggedIn = false;
    bool ContactCenterMember = false;
    bool AutomaticAnswer = false;
    bool ContactCenterAvailable = false;
    bool CommunicationCenterMember = false;
    // The names of the user's departments, in order.
    QStringList Departments;
    bool CommunicationCenterAvailable = false;
};

// The values of a user card.
struct UserCard {
    QString FirstName;
    QString LastName;
    QString Address;
    QString City;
    QString State;
    QString Zip;
    QString Country;
    QString BusinessPhone;
    QString HomePhone;
    QString CellPhone;
    QString Fax;
    QString EMail1;
};

// The colour-table entry of a layout colour (0x00BBGGRR): "\redR\greenG\blueB".
QString ColorTableEntry(quint32 color);
// The head of both documents, up to and with the name line; `textColor` is
// colour 1 of the document.
QString Head(const QString& firstName, const QString& lastName, quint32 textColor);
QString Status(const StatusFacts& facts, quint32 textColor);
QString Card(const UserCard& card, quint32 textColor);

}  // namespace PageDocument
