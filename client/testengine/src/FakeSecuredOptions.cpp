/*
 * Acts as the credentials object a client fills in before signing in or changing a password. User
 * name, site and the store flag live in the shared state under keys without a handle, so
 * credentials objects on the same state share them. The new and confirmed passwords are kept in
 * the object itself and compared by VerifyNewPassword.
 */
#include "FakeSecuredOptions.h"

#include "ISecuredOptionsAdaptor.h"
#include "IUnknownAdaptor.h"

namespace testengine {

FakeSecuredOptions::FakeSecuredOptions(FakeState& state, const QDBusConnection& bus, const QString& path, int handle,
                                       QObject* parent)
    : FakeObject(state, bus, path, parent), m_Handle(handle)
{
    new IUnknownAdaptor(this);
    new ISecuredOptionsAdaptor(this);
}

bool FakeSecuredOptions::StorePassword() const
{
    return m_State.Value(QStringLiteral("ISecuredOptions.StorePassword")).toBool();
}

void FakeSecuredOptions::SetStorePassword(bool value)
{
    Write(QStringLiteral("ISecuredOptions.StorePassword"), value);
}

QString FakeSecuredOptions::UserName() const
{
    return m_State.Value(QStringLiteral("ISecuredOptions.UserName")).toString();
}

void FakeSecuredOptions::SetUserName(const QString& value)
{
    Write(QStringLiteral("ISecuredOptions.UserName"), value);
}

QString FakeSecuredOptions::Site() const
{
    return m_State.Value(QStringLiteral("ISecuredOptions.Site")).toString();
}

void FakeSecuredOptions::SetSite(const QString& value)
{
    Write(QStringLiteral("ISecuredOptions.Site"), value);
}

void FakeSecuredOptions::UsePassword(const QString& vPassword)
{
    // Only recorded: the password is not kept in the object and plays no part in
    // VerifyNewPassword.
    Enter(QStringLiteral("ISecuredOptions.UsePassword"), {vPassword});
}

void FakeSecuredOptions::UseStoredPassword()
{
    Enter(QStringLiteral("ISecuredOptions.UseStoredPassword"));
}

void FakeSecuredOptions::NewPassword(const QString& value)
{
    // A call that fails or stalls leaves the earlier password in place.
    if (Enter(QStringLiteral("ISecuredOptions.NewPassword"), {value})) {
        m_NewPassword = value;
    }
}

void FakeSecuredOptions::ConfirmedPassword(const QString& value)
{
    if (Enter(QStringLiteral("ISecuredOptions.ConfirmedPassword"), {value})) {
        m_ConfirmedPassword = value;
    }
}

QString FakeSecuredOptions::VerifyNewPassword(int& pRetVal)
{
    // Set first so that the output has a value even when Enter refuses the call.
    pRetVal = 0;
    if (!Enter(QStringLiteral("ISecuredOptions.VerifyNewPassword"))) {
        return {};
    }
    // Both limits are included: 6 and 30 characters pass, 5 and 31 do not.
    const auto inRange = [](const QString& text) { return text.size() >= 6 && text.size() <= 30; };
    // Length is tested before equality, so "abc" against "abcd" gives 2, not 3. With neither
    // password set, the result is also 2.
    if (!inRange(m_NewPassword) || !inRange(m_ConfirmedPassword)) {
        pRetVal = 2;
        return QStringLiteral("Password length must be between 6 and 30.");
    }
    if (m_NewPassword != m_ConfirmedPassword) {
        pRetVal = 3;
        return QStringLiteral("New password and confirmed password does not match.");
    }
    return {};
}

void FakeSecuredOptions::Write(const QString& member, const QVariant& value)
{
    // The property writes do not pass through Enter, so a failure set for such a name does not
    // stop them.
    m_State.SetValue(member, value);
    m_State.Record({member, {value}, Caller()});
}

}  // namespace testengine
