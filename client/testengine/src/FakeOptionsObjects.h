/*
 * Declares the two catalogue objects that FakeOptions makes, each a fixed copy of one entry in the
 * state. The constructor reads the values once and the getters return the copies, so a later
 * change in the state shows only in an object made afterwards.
 */
#pragma once

#include <QString>

#include "FakeObjects.h"

namespace testengine {

// A conferencing device of the catalogue, as IOptions.GetConferencingDevice(n)
// made it: "IConferencingDevice.<n>.<Name>" read when it was made.
class FakeConferencingDevice : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(int Type READ Type)
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(QString Manufacturer READ Manufacturer)
    Q_PROPERTY(bool H323 READ H323)
    Q_PROPERTY(bool SIP READ SIP)
    Q_PROPERTY(bool T120 READ T120)
    Q_PROPERTY(bool G711 READ G711)
    Q_PROPERTY(bool G723 READ G723)
    Q_PROPERTY(bool H261 READ H261)
    Q_PROPERTY(bool H263 READ H263)
    Q_PROPERTY(bool Hardware READ Hardware)
    Q_PROPERTY(bool Software READ Software)
public:
    FakeConferencingDevice(FakeState& state, const QDBusConnection& bus, const QString& path, int device,
                           QObject* parent);

    // The catalogue number that the client asked for, not a value read from the state.
    int Type() const { return m_Device; }
    QString Name() const { return m_Name; }
    QString Manufacturer() const { return m_Manufacturer; }
    bool H323() const { return Flag("H323"); }
    bool SIP() const { return Flag("SIP"); }
    bool T120() const { return Flag("T120"); }
    bool G711() const { return Flag("G711"); }
    bool G723() const { return Flag("G723"); }
    bool H261() const { return Flag("H261"); }
    bool H263() const { return Flag("H263"); }
    bool Hardware() const { return Flag("Hardware"); }
    bool Software() const { return Flag("Software"); }

private:
    // Looks the name up in m_Flags; an unknown name or an unset value gives false.
    bool Flag(const char* name) const;

    int m_Device;
    QString m_Name;
    QString m_Manufacturer;
    // Filled in the constructor and keyed by the bare name, such as "SIP", without interface or
    // number.
    QVariantHash m_Flags;
};

// A ring tone of the catalogue, as IOptions.GetRingTone(i) made it:
// "IRingToneData.<i>.<Name>" read when it was made.
class FakeRingToneData : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(int ID READ ID)
    Q_PROPERTY(QString FileName READ FileName)
    Q_PROPERTY(QString Description READ Description)
    Q_PROPERTY(int ReplayInterval READ ReplayInterval)
public:
    FakeRingToneData(FakeState& state, const QDBusConnection& bus, const QString& path, int tone, QObject* parent);

    int ID() const { return m_Id; }
    QString FileName() const { return m_FileName; }
    QString Description() const { return m_Description; }
    int ReplayInterval() const { return m_ReplayInterval; }

private:
    // Read from the entry's "ID" key, so it can differ from the index the client passed to
    // GetRingTone.
    int m_Id;
    QString m_FileName;
    QString m_Description;
    // 0 when the entry has no such value or it is not a number.
    int m_ReplayInterval;
};

}  // namespace testengine
