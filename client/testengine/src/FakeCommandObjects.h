#pragma once

#include <QDBusObjectPath>
#include <QString>
#include <QStringList>

#include <map>

#include "FakeObjects.h"

namespace testengine {

class FakeApplicationSharing;
class FakeConferenceData;
class FakeConferenceParticipant;
class FakeInboxMessage;
class FakeUserData;

// A root object's conference manager: "IConferenceManager.ActiveLine"; line
// n holds a conference while "IConferenceData.<n>.Status" is set. Requests
// are recorded as calls "IConferenceManager.<Member>" with their arguments.
class FakeConferenceManager : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(int ActiveLine READ ActiveLine)
public:
    FakeConferenceManager(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent);

    void CallUser(const QString& vUserID, const QString& vMessage);
    void SendMissedCallMessage(bool vSend, const QString& vUserID, const QString& vUserName, int vItemType,
                               const QString& vSubject, const QString& vBody);
    int ActiveLine() const;
    QDBusObjectPath GetConferenceData(int vLine);
    void Accept(int vLine, bool vAccept);
    void HangUp(int vLine);
    void SendConferenceWrapup(int vLine, bool vSend, int vWrapupStatus, const QString& vSubject, const QString& vNote);
    void HoldOn(int vLine);
    void ReturnFromHold();
    void TransferToUser(int vLine, const QString& vUserID);
    QDBusObjectPath Glimra();

private:
    std::map<int, FakeConferenceData*> m_Lines;
    FakeApplicationSharing* m_Sharing = nullptr;
};

// The conference on one line: "IConferenceData.<line>.<Name>" for Type, Role,
// Status, SiteType, ParticipantCount, the stream flags and StartTime;
// participant i exists while "IConferenceData.<line>.Participant.<i>.UserID"
// is set. GetTrafficDifferential answers the six numbers of
// "IConferenceData.<line>.Traffic" (zeros while unset) and is recorded.
class FakeConferenceData : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(int Line READ Line)
    Q_PROPERTY(int Type READ Type)
    Q_PROPERTY(int Role READ Role)
    Q_PROPERTY(int Status READ Status)
    Q_PROPERTY(int ParticipantCount READ ParticipantCount)
    Q_PROPERTY(int SiteType READ SiteType)
    Q_PROPERTY(bool VoiceActive READ VoiceActive)
    Q_PROPERTY(bool VideoActive READ VideoActive)
    Q_PROPERTY(bool DataActive READ DataActive)
    Q_PROPERTY(bool VoiceSecured READ VoiceSecured)
    Q_PROPERTY(bool VideoSecured READ VideoSecured)
    Q_PROPERTY(bool DataSecured READ DataSecured)
    Q_PROPERTY(double StartTime READ StartTime)
public:
    FakeConferenceData(FakeState& state, const QDBusConnection& bus, const QString& path, int line, QObject* parent);

    int Line() const { return m_Line; }
    int Type() const { return Field("Type").toInt(); }
    int Role() const { return Field("Role").toInt(); }
    int Status() const { return Field("Status").toInt(); }
    int ParticipantCount() const { return Field("ParticipantCount").toInt(); }
    QDBusObjectPath GetParticipant(int vIndex);
    int SiteType() const { return Field("SiteType").toInt(); }
    bool VoiceActive() const { return Field("VoiceActive").toBool(); }
    bool VideoActive() const { return Field("VideoActive").toBool(); }
    bool DataActive() const { return Field("DataActive").toBool(); }
    bool VoiceSecured() const { return Field("VoiceSecured").toBool(); }
    bool VideoSecured() const { return Field("VideoSecured").toBool(); }
    bool DataSecured() const { return Field("DataSecured").toBool(); }
    int GetTrafficTotal(int& pOutgoingVoice, int& pIncomingVideo, int& pOutgoingVideo, int& pIncomingData,
                        int& pOutgoingData);
    int GetTrafficDifferential(int& pOutgoingVoice, int& pIncomingVideo, int& pOutgoingVideo, int& pIncomingData,
                               int& pOutgoingData);
    double StartTime() const { return Field("StartTime").toDouble(); }

private:
    QVariant Field(const char* name) const;

    int m_Line;
    std::map<int, FakeConferenceParticipant*> m_Participants;
};

// Application sharing: "IApplicationSharing.Status", "IApplicationSharing.Bandwidth".
class FakeApplicationSharing : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(int Status READ Status)
    Q_PROPERTY(QString ScreenName READ ScreenName)
    Q_PROPERTY(int Bandwidth READ Bandwidth)
public:
    FakeApplicationSharing(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent);

    void Start();
    void Stop();
    void Invite();
    void Join();
    int Status() const;
    QString ScreenName() const;
    int Bandwidth() const;
    bool AllowControl(bool vAllow);
};

// The public address book: "IPublicAddressBook.Count"; user i exists while
// "IPublicAddressBook.User.<i>.UserID" is set, its other values under the same
// prefix. Refresh is recorded and answers false.
class FakePublicAddressBook : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    FakePublicAddressBook(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent);

    int Count() const;
    bool Sort(int vSortType);
    bool Refresh();
    QDBusObjectPath GetUser(int vIndex);

private:
    std::map<int, FakeUserData*> m_Users;
};

// The contact-center groups: none; records "IContactCenterGroups.Refresh".
class FakeContactCenterGroups : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    FakeContactCenterGroups(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent);

    int Count() const { return 0; }
    QDBusObjectPath GetContactCenterGroup(int vIndex);
    bool Refresh();
};

// The inbox: "IInbox.Count"; message i exists while
// "IInbox.Message.<i>.MessageID" is set, its other values under the same
// prefix. DeleteMessage removes the first message with that id, moves the
// later ones up and lowers the count; it answers false when there is none.
// Records "IInbox.Refresh" and the other requests.
class FakeInbox : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    FakeInbox(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent);

    int Count() const;
    QDBusObjectPath GetMessage(int vIndex);
    bool Refresh();
    bool DeleteMessage(int vMessageID);
    void SendMessage(const QString& vUserID, const QString& vSubject, const QString& vBody);

private:
    std::map<int, FakeInboxMessage*> m_Messages;
};

// One inbox message: its values are read from the state as "<prefix>.<Name>"
// ("IInbox.Message.<i>.Subject"). A write of IsRead is recorded as a call
// "<prefix>.IsRead" and kept unless it fails as asked.
class FakeInboxMessage : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(QString From READ From)
    Q_PROPERTY(int Importance READ Importance)
    Q_PROPERTY(bool IsRead READ IsRead WRITE SetIsRead)
    Q_PROPERTY(double Received READ Received)
    Q_PROPERTY(int ItemType READ ItemType)
    Q_PROPERTY(QString Subject READ Subject)
    Q_PROPERTY(QString Body READ Body)
    Q_PROPERTY(int MessageID READ MessageID)
    Q_PROPERTY(int ContactDuration READ ContactDuration)
    Q_PROPERTY(double ContactTime READ ContactTime)
    Q_PROPERTY(QString FromID READ FromID)
public:
    FakeInboxMessage(FakeState& state, const QDBusConnection& bus, const QString& path, const QString& prefix,
                     QObject* parent);

    QString From() const { return Field("From").toString(); }
    int Importance() const { return 0; }
    bool IsRead() const { return Field("IsRead").toBool(); }
    void SetIsRead(bool value);
    double Received() const { return Field("Received").toDouble(); }
    int ItemType() const { return Field("ItemType").toInt(); }
    QString Subject() const { return Field("Subject").toString(); }
    QString Body() const { return Field("Body").toString(); }
    int MessageID() const { return Field("MessageID").toInt(); }
    int ContactDuration() const { return Field("ContactDuration").toInt(); }
    double ContactTime() const { return Field("ContactTime").toDouble(); }
    QString FromID() const { return Field("FromID").toString(); }

    // The names of the values a message has.
    static const QStringList& FieldNames();

private:
    QVariant Field(const char* name) const;

    QString m_Prefix;
};

}  // namespace testengine
