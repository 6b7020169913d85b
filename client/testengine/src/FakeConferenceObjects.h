/*
 * Declares the D-Bus view of one conference participant: almost every property is a read-only
 * lookup through Field, so a change in the state shows at the next read.
 */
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

    // FakeConferenceData::GetParticipant uses this value as the sign that a participant exists;
    // without it no object is handed out.
    QString UserID() const { return Field("UserID").toString(); }
    int Role() const { return Field("Role").toInt(); }
    // Fixed at 0 and not read from the state, so setting a key of this name has no effect.
    int HistoryRecordCount() const { return 0; }
    QString FirstName() const { return Field("FirstName").toString(); }
    QString LastName() const { return Field("LastName").toString(); }
    bool CanUseVoice() const { return Field("CanUseVoice").toBool(); }
    bool CanUseVideo() const { return Field("CanUseVideo").toBool(); }
    bool CanUseData() const { return Field("CanUseData").toBool(); }

private:
    QVariant Field(const char* name) const;

    // Holds line and index, as in "IConferenceData.2.Participant.3", and is set only by the
    // constructor.
    QString m_Prefix;
};

}  // namespace testengine
