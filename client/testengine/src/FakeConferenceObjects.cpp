#include "FakeConferenceObjects.h"

#include "IConferenceParticipantAdaptor.h"
#include "IInboxMessageAdaptor.h"
#include "IUnknownAdaptor.h"

namespace testengine {

FakeConferenceParticipant::FakeConferenceParticipant(FakeState& state, const QDBusConnection& bus, const QString& path,
                                                     const QString& prefix, QObject* parent)
    : FakeObject(state, bus, path, parent), prefix_(prefix)
{
    new IUnknownAdaptor(this);
    new IConferenceParticipantAdaptor(this);
}

QVariant FakeConferenceParticipant::Field(const char* name) const
{
    return state_.Value(prefix_ + QLatin1Char('.') + QLatin1String(name));
}

FakeInboxMessage::FakeInboxMessage(FakeState& state, const QDBusConnection& bus, const QString& path,
                                   const QString& prefix, QObject* parent)
    : FakeObject(state, bus, path, parent), prefix_(prefix)
{
    new IUnknownAdaptor(this);
    new IInboxMessageAdaptor(this);
}

QVariant FakeInboxMessage::Field(const char* name) const
{
    return state_.Value(prefix_ + QLatin1Char('.') + QLatin1String(name));
}

void FakeInboxMessage::SetIsRead(bool value)
{
    state_.SetValue(prefix_ + QStringLiteral(".IsRead"), value);
    state_.Record({QStringLiteral("IInboxMessage.IsRead"), {value}, Caller()});
}

}  // namespace testengine
