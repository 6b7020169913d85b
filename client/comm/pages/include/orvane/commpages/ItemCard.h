#pragma once

#include <QString>
#include <QtGlobal>

// The card of one inbox item in the detail pane: a message or missed call
// (types 4 to 7 and 11) or the record of an internal call (8 and 9). Every text
// from the engine is escaped, so that no sender, subject or body can change the
// document around it.
namespace commpages {

struct InboxItem {
    qint32 ItemType = 0;
    QString From;
    double Received = 0;
    QString Subject;
    QString Body;
    double ContactTime = 0;
    qint32 ContactDuration = 0;
};

// The card's RTF text; empty for a type that has no card.
QString ItemCard(const InboxItem& item);

}  // namespace commpages
