#pragma once

#include <QDBusObjectPath>
#include <QString>

#include "FakeObjects.h"

namespace testengine {

// A sign-in credentials object ("CorvexAPI.SecuredOptions"). Its values are
// kept as "ISecuredOptions.<Name>" and every write is recorded as a call of
// that name; the passwords handed to it are recorded as the calls
// "ISecuredOptions.UsePassword", ".NewPassword" and ".ConfirmedPassword".
// VerifyNewPassword answers as the engine does: length 6 to 30, both equal.
class FakeSecuredOptions : public FakeObject {
    Q_OBJECT
    Q_PROPERTY(bool StorePassword READ StorePassword WRITE SetStorePassword)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(QString Site READ Site WRITE SetSite)
    Q_PROPERTY(int Handle READ Handle)
public:
    FakeSecuredOptions(FakeState& state, const QDBusConnection& bus, const QString& path, int handle, QObject* parent);

    bool StorePassword() const;
    void SetStorePassword(bool value);
    QString UserName() const;
    void SetUserName(const QString& value);
    QString Site() const;
    void SetSite(const QString& value);
    int Handle() const { return m_Handle; }

    void UsePassword(const QString& vPassword);
    void UseStoredPassword();
    void NewPassword(const QString& value);
    void ConfirmedPassword(const QString& value);
    // The message; the code goes to pRetVal.
    QString VerifyNewPassword(int& pRetVal);

private:
    void Write(const QString& member, const QVariant& value);

    int m_Handle;
    QString m_NewPassword;
    QString m_ConfirmedPassword;
};

}  // namespace testengine
