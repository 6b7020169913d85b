/*
 * Keeps named values in a list of name and value pairs, ordered by when each name was added.
 * Lookup is a linear search that compares names exactly, case included. The typed readers fetch
 * through Read, then fall back to the caller's default when the value does not convert or fit.
 */
#include "zarno/ui/PropertyBag.h"

#include <QStringList>
#include <algorithm>
#include <limits>

void PropertyBag::Write(const QString& name, const QVariant& value) {
    auto it = std::find_if(m_Entries.begin(), m_Entries.end(), [&](const auto& e) { return e.first == name; });
    if (it != m_Entries.end()) {
        it->second = value;
    } else {
        m_Entries.emplace_back(name, value);
    }
}

// Writing the default drops the entry, so a later different value for that name goes to the end of
// Names().
void PropertyBag::Write(const QString& name, const QVariant& value, const QVariant& defaultValue) {
    if (value == defaultValue) {
        std::erase_if(m_Entries, [&](const auto& e) { return e.first == name; });
        return;
    }
    Write(name, value);
}

bool PropertyBag::Contains(const QString& name) const {
    return std::any_of(m_Entries.begin(), m_Entries.end(), [&](const auto& e) { return e.first == name; });
}

QVariant PropertyBag::Read(const QString& name, const QVariant& defaultValue) const {
    auto it = std::find_if(m_Entries.begin(), m_Entries.end(), [&](const auto& e) { return e.first == name; });
    return it == m_Entries.end() ? defaultValue : it->second;
}

int PropertyBag::ReadInt(const QString& name, int defaultValue) const {
    bool ok = false;
    // Converted as 64 bits first, so 3000000000 fails the range check and gives the default
    // instead of wrapping.
    const qint64 value = Read(name).toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return defaultValue;
    }
    return static_cast<int>(value);
}

quint32 PropertyBag::ReadColor(const QString& name, quint32 defaultValue) const {
    bool ok = false;
    const qint64 value = Read(name).toLongLong(&ok);
    // The range spans signed and unsigned 32-bit forms: -2147483633 and 2147483663 both give
    // 0x8000000F.
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<quint32>::max()) {
        return defaultValue;
    }
    return static_cast<quint32>(value);
}

bool PropertyBag::ReadBool(const QString& name, bool defaultValue) const {
    const QVariant value = Read(name);
    return value.canConvert<bool>() && value.isValid() ? value.toBool() : defaultValue;
}

QString PropertyBag::ReadString(const QString& name, const QString& defaultValue) const {
    const QVariant value = Read(name);
    return value.isValid() && value.canConvert<QString>() ? value.toString() : defaultValue;
}

QStringList PropertyBag::Names() const {
    QStringList names;
    for (const auto& e : m_Entries) {
        names << e.first;
    }
    return names;
}
