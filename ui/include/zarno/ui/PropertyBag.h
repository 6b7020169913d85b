#pragma once

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

// The stored properties of one control in its host's window layout: named
// values in the order they were written. Reading a missing or unusable value
// gives the default, so a damaged layout never breaks a control.
class PropertyBag {
public:
    // Writes (or replaces) a value.
    void Write(const QString& name, const QVariant& value);
    // Writes a value only when it differs from the default, as layouts keep
    // them small; an earlier value of that name is removed.
    void Write(const QString& name, const QVariant& value, const QVariant& defaultValue);

    bool Contains(const QString& name) const;
    QVariant Read(const QString& name, const QVariant& defaultValue = {}) const;
    // A 32-bit integer; values beyond its range count as unusable.
    int ReadInt(const QString& name, int defaultValue) const;
    // A colour value; layouts may hold it signed (system colours) or unsigned.
    quint32 ReadColor(const QString& name, quint32 defaultValue) const;
    bool ReadBool(const QString& name, bool defaultValue) const;
    QString ReadString(const QString& name, const QString& defaultValue) const;

    // Names in the order written.
    QStringList Names() const;

private:
    std::vector<std::pair<QString, QVariant>> m_Entries;
};
