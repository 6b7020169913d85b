#pragma once

#include <QString>

#include "FakeObjects.h"

namespace testengine {

// A participant handed out by a conference's GetParticipant: its values are
// "<prefix>.<Name>" ("IConferenceData.1.Participant.2.FirstName").
class FakeConferenceParticipant : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(QString UserID READ UserID)
    Q_PROPERTY(int Role READ Role)
    Q_PROPERTY(int HistoryRecordCount READ HistoryRecordCount)
    Q_PROPERTY(QString FirstName READ FirstName)
    Q_PROPERTY(QString LastName READ LastName)
    Q_PROPERTY(bool CanUseVoice READ CanUseVoice)
    Q_PROPERTY(bool CanUseVideo READ CanUseVideo)
    Q_PROPERTY(bool CanUseData READ CanUseData)
public:
    FakeConferenceParticipant(FakeState& state, const QDBusConnection& bus, const QString& path, const QString& prefix,
                              QObject* parent);

    QString UserID() const { return Field("UserID").toString(); }
    int Role() const { return Field("Role").toInt(); }
    int HistoryRecordCount() const { return 0; }
    QString FirstName() const { return Field("FirstName").toString(); }
    QString LastName() const { return Field("LastName").toString(); }
    bool CanUseVoice() const { return Field("CanUseVoice").toBool(); }
    bool CanUseVideo() const { return Field("CanUseVideo").toBool(); }
    bool CanUseData() const { return Field("CanUseData").toBool(); }

private:
    QVariant Field(const char* name) const;

    QString prefix_;
};

// An inbox message handed out by GetMessage: its values are
// "IInbox.Message.<i>.<Name>"; dates are automation dates.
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
    // Recorded as a call "IInboxMessage.IsRead" and kept.
    void SetIsRead(bool value);
    double Received() const { return Field("Received").toDouble(); }
    int ItemType() const { return Field("ItemType").toInt(); }
    QString Subject() const { return Field("Subject").toString(); }
    QString Body() const { return Field("Body").toString(); }
    int MessageID() const { return Field("MessageID").toInt(); }
    int ContactDuration() const { return Field("ContactDuration").toInt(); }
    double ContactTime() const { return Field("ContactTime").toDouble(); }
    QString FromID() const { return Field("FromID").toString(); }

private:
    QVariant Field(const char* name) const;

    QString prefix_;
};

}  // namespace testengine
