#pragma once

#include <QDBusObjectPath>
#include <QString>

#include "FakeObjects.h"

namespace testengine {

// The root object's conference manager. Its requests are only recorded
// ("IConferenceManager.CallUser" with its arguments, ...); "IConferenceManager.ActiveLine"
// is its active line. Line 1 or 2 holds a conference while
// "IConferenceData.<line>.Status" is set; GetConferenceData hands out none
// for any other line.
class FakeConferenceManager : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(int ActiveLine READ ActiveLine)
public:
    FakeConferenceManager(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent);

    int ActiveLine() const;
    void CallUser(const QString& vUserID, const QString& vMessage);
    void SendMissedCallMessage(bool vSend, const QString& vUserID, const QString& vUserName, int vItemType,
                               const QString& vSubject, const QString& vBody);
    QDBusObjectPath GetConferenceData(int vLine);
    void Accept(int vLine, bool vAccept);
    void HangUp(int vLine);
    void SendConferenceWrapup(int vLine, bool vSend, int vWrapupStatus, const QString& vSubject, const QString& vNote);
    void HoldOn(int vLine);
    void ReturnFromHold();
    void TransferToUser(int vLine, const QString& vUserID);
    QDBusObjectPath Glimra();
};

// The conference of one line: "IConferenceData.<line>.<Name>" for Type, Role,
// Status, SiteType and ParticipantCount; no participants, no streams, no traffic.
class FakeConferenceData : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(int Line READ Line)
    Q_PROPERTY(int Type READ Type)
    Q_PROPERTY(int Role READ Role)
    Q_PROPERTY(int Status READ Status)
    Q_PROPERTY(int ParticipantCount READ ParticipantCount)
    Q_PROPERTY(int SiteType READ SiteType)
    Q_PROPERTY(bool VoiceActive READ Off)
    Q_PROPERTY(bool VideoActive READ Off)
    Q_PROPERTY(bool DataActive READ Off)
    Q_PROPERTY(bool VoiceSecured READ Off)
    Q_PROPERTY(bool VideoSecured READ Off)
    Q_PROPERTY(bool DataSecured READ Off)
    Q_PROPERTY(double StartTime READ StartTime)
public:
    FakeConferenceData(FakeState& state, const QDBusConnection& bus, const QString& path, int line, QObject* parent);

    int Line() const { return line_; }
    int Type() const { return Field("Type"); }
    int Role() const { return Field("Role"); }
    int Status() const { return Field("Status"); }
    int ParticipantCount() const { return Field("ParticipantCount"); }
    int SiteType() const { return Field("SiteType"); }
    bool Off() const { return false; }
    double StartTime() const { return 0; }
    QDBusObjectPath GetParticipant(int vIndex);
    int GetTrafficTotal(int& pOutgoingVoice, int& pIncomingVideo, int& pOutgoingVideo, int& pIncomingData,
                        int& pOutgoingData);
    int GetTrafficDifferential(int& pOutgoingVoice, int& pIncomingVideo, int& pOutgoingVideo, int& pIncomingData,
                               int& pOutgoingData);

private:
    int Field(const char* name) const;

    int line_;
};

// A ring tone of the catalogue: "IRingToneData.<id>.FileName", ".Description"
// and ".ReplayInterval"; IOptions.GetRingTone hands it out while its FileName
// is set.
class FakeRingToneData : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(int ID READ ID)
    Q_PROPERTY(QString FileName READ FileName)
    Q_PROPERTY(QString Description READ Description)
    Q_PROPERTY(int ReplayInterval READ ReplayInterval)
public:
    FakeRingToneData(FakeState& state, const QDBusConnection& bus, const QString& path, int id, QObject* parent);

    int ID() const { return id_; }
    QString FileName() const;
    QString Description() const;
    int ReplayInterval() const;

private:
    QVariant Field(const char* name) const;

    int id_;
};

// The inbox: "IInbox.Count"; no messages; its requests are recorded.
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
};

// The public address book: "IPublicAddressBook.Count"; user i exists while
// "IPublicAddressBook.User.<i>.UserID" is set, its other values under the same
// prefix.
class FakePublicAddressBook : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    FakePublicAddressBook(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent);

    int Count() const;
    bool Sort(int vSortType);
    bool Refresh();
    QDBusObjectPath GetUser(int vIndex);
};

// The object on the bus at `path`, or the one `make` puts there; none when it
// could not be registered. Every getter of these objects hands out the same
// object for the same path.
FakeObject* RegisteredAt(const QDBusConnection& bus, const QString& path, const std::function<FakeObject*()>& make);

// A user-data object at `path` whose values are "<prefix>.<Name>", made once;
// none while "<prefix>.UserID" is not set.
FakeObject* UserAt(FakeState& state, const QDBusConnection& bus, const QString& path, const QString& prefix,
                   QObject* parent);

}  // namespace testengine
