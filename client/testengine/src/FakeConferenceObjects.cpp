#include "FakeConferenceObjects.h"

#include "FakeSignedInObjects.h"

#include "IConferenceDataAdaptor.h"
#include "IConferenceManagerAdaptor.h"
#include "IInboxAdaptor.h"
#include "IPublicAddressBookAdaptor.h"
#include "IRingToneDataAdaptor.h"
#include "IUnknownAdaptor.h"

namespace testengine {

FakeObject* RegisteredAt(const QDBusConnection& bus, const QString& path, const std::function<FakeObject*()>& make)
{
    if (auto* known = qobject_cast<FakeObject*>(bus.objectRegisteredAt(path))) {
        return known;
    }
    FakeObject* made = make();
    if (made != nullptr && !made->Register()) {
        delete made;
        return nullptr;
    }
    return made;
}

FakeObject* UserAt(FakeState& state, const QDBusConnection& bus, const QString& path, const QString& prefix,
                   QObject* parent)
{
    if (!state.Value(prefix + QLatin1String(".UserID")).isValid()) {
        return nullptr;
    }
    return RegisteredAt(bus, path, [&] { return new FakeUserData(state, bus, path, prefix, parent); });
}

// The root object's getters of these objects.

QDBusObjectPath FakeCorvex::ConferenceManager()
{
    return HandOut(QStringLiteral("ICorvex.ConferenceManager"), [this] {
        const QString path = Path() + QLatin1String("/ConferenceManager");
        return RegisteredAt(bus_, path, [&] { return new FakeConferenceManager(state_, bus_, path, parent()); });
    });
}

QDBusObjectPath FakeCorvex::Inbox()
{
    return HandOut(QStringLiteral("ICorvex.Inbox"), [this] {
        const QString path = Path() + QLatin1String("/Inbox");
        return RegisteredAt(bus_, path, [&] { return new FakeInbox(state_, bus_, path, parent()); });
    });
}

QDBusObjectPath FakeCorvex::PublicAddressBook()
{
    return HandOut(QStringLiteral("ICorvex.PublicAddressBook"), [this] {
        const QString path = Path() + QLatin1String("/PublicAddressBook");
        return RegisteredAt(bus_, path, [&] { return new FakePublicAddressBook(state_, bus_, path, parent()); });
    });
}

FakeConferenceManager::FakeConferenceManager(FakeState& state, const QDBusConnection& bus, const QString& path,
                                             QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    new IUnknownAdaptor(this);
    new IConferenceManagerAdaptor(this);
}

int FakeConferenceManager::ActiveLine() const
{
    return state_.Value(QStringLiteral("IConferenceManager.ActiveLine")).toInt();
}

void FakeConferenceManager::CallUser(const QString& vUserID, const QString& vMessage)
{
    Enter(QStringLiteral("IConferenceManager.CallUser"), {vUserID, vMessage});
}

void FakeConferenceManager::SendMissedCallMessage(bool vSend, const QString& vUserID, const QString& vUserName,
                                                  int vItemType, const QString& vSubject, const QString& vBody)
{
    Enter(QStringLiteral("IConferenceManager.SendMissedCallMessage"),
          {vSend, vUserID, vUserName, vItemType, vSubject, vBody});
}

QDBusObjectPath FakeConferenceManager::GetConferenceData(int vLine)
{
    return HandOut(QStringLiteral("IConferenceManager.GetConferenceData"), [this, vLine]() -> FakeObject* {
        if ((vLine != 1 && vLine != 2) ||
            !state_.Value(QStringLiteral("IConferenceData.%1.Status").arg(vLine)).isValid()) {
            return nullptr;
        }
        const QString path = Path() + QStringLiteral("/Line/%1").arg(vLine);
        return RegisteredAt(bus_, path, [&] { return new FakeConferenceData(state_, bus_, path, vLine, parent()); });
    }, {vLine});
}

void FakeConferenceManager::Accept(int vLine, bool vAccept)
{
    Enter(QStringLiteral("IConferenceManager.Accept"), {vLine, vAccept});
}

void FakeConferenceManager::HangUp(int vLine)
{
    Enter(QStringLiteral("IConferenceManager.HangUp"), {vLine});
}

void FakeConferenceManager::SendConferenceWrapup(int vLine, bool vSend, int vWrapupStatus, const QString& vSubject,
                                                 const QString& vNote)
{
    Enter(QStringLiteral("IConferenceManager.SendConferenceWrapup"), {vLine, vSend, vWrapupStatus, vSubject, vNote});
}

void FakeConferenceManager::HoldOn(int vLine)
{
    Enter(QStringLiteral("IConferenceManager.HoldOn"), {vLine});
}

void FakeConferenceManager::ReturnFromHold()
{
    Enter(QStringLiteral("IConferenceManager.ReturnFromHold"));
}

void FakeConferenceManager::TransferToUser(int vLine, const QString& vUserID)
{
    Enter(QStringLiteral("IConferenceManager.TransferToUser"), {vLine, vUserID});
}

QDBusObjectPath FakeConferenceManager::Glimra()
{
    return HandOut(QStringLiteral("IConferenceManager.Glimra"), nullptr);
}

FakeConferenceData::FakeConferenceData(FakeState& state, const QDBusConnection& bus, const QString& path, int line,
                                       QObject* parent)
    : FakeObject(state, bus, path, parent), line_(line)
{
    new IUnknownAdaptor(this);
    new IConferenceDataAdaptor(this);
}

int FakeConferenceData::Field(const char* name) const
{
    return state_.Value(QStringLiteral("IConferenceData.%1.").arg(line_) + QLatin1String(name)).toInt();
}

QDBusObjectPath FakeConferenceData::GetParticipant(int vIndex)
{
    return HandOut(QStringLiteral("IConferenceData.GetParticipant"), nullptr, {vIndex});
}

int FakeConferenceData::GetTrafficTotal(int& pOutgoingVoice, int& pIncomingVideo, int& pOutgoingVideo,
                                        int& pIncomingData, int& pOutgoingData)
{
    pOutgoingVoice = pIncomingVideo = pOutgoingVideo = pIncomingData = pOutgoingData = 0;
    Enter(QStringLiteral("IConferenceData.GetTrafficTotal"));
    return 0;
}

int FakeConferenceData::GetTrafficDifferential(int& pOutgoingVoice, int& pIncomingVideo, int& pOutgoingVideo,
                                               int& pIncomingData, int& pOutgoingData)
{
    pOutgoingVoice = pIncomingVideo = pOutgoingVideo = pIncomingData = pOutgoingData = 0;
    Enter(QStringLiteral("IConferenceData.GetTrafficDifferential"));
    return 0;
}

FakeRingToneData::FakeRingToneData(FakeState& state, const QDBusConnection& bus, const QString& path, int id,
                                   QObject* parent)
    : FakeObject(state, bus, path, parent), id_(id)
{
    new IUnknownAdaptor(this);
    new IRingToneDataAdaptor(this);
}

QVariant FakeRingToneData::Field(const char* name) const
{
    return state_.Value(QStringLiteral("IRingToneData.%1.").arg(id_) + QLatin1String(name));
}

QString FakeRingToneData::FileName() const
{
    return Field("FileName").toString();
}

QString FakeRingToneData::Description() const
{
    return Field("Description").toString();
}

int FakeRingToneData::ReplayInterval() const
{
    return Field("ReplayInterval").toInt();
}

QDBusObjectPath FakeOptions::GetRingTone(int vRingTone)
{
    return HandOut(QStringLiteral("IOptions.GetRingTone"), [this, vRingTone]() -> FakeObject* {
        if (!state_.Value(QStringLiteral("IRingToneData.%1.FileName").arg(vRingTone)).isValid()) {
            return nullptr;
        }
        const QString path = Path() + QStringLiteral("/RingTone/%1").arg(vRingTone);
        return RegisteredAt(bus_, path, [&] { return new FakeRingToneData(state_, bus_, path, vRingTone, parent()); });
    }, {vRingTone});
}

FakeInbox::FakeInbox(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    new IUnknownAdaptor(this);
    new IInboxAdaptor(this);
}

int FakeInbox::Count() const
{
    return state_.Value(QStringLiteral("IInbox.Count")).toInt();
}

QDBusObjectPath FakeInbox::GetMessage(int vIndex)
{
    return HandOut(QStringLiteral("IInbox.GetMessage"), nullptr, {vIndex});
}

bool FakeInbox::Refresh()
{
    return Enter(QStringLiteral("IInbox.Refresh"));
}

bool FakeInbox::DeleteMessage(int vMessageID)
{
    return Enter(QStringLiteral("IInbox.DeleteMessage"), {vMessageID});
}

void FakeInbox::SendMessage(const QString& vUserID, const QString& vSubject, const QString& vBody)
{
    Enter(QStringLiteral("IInbox.SendMessage"), {vUserID, vSubject, vBody});
}

FakePublicAddressBook::FakePublicAddressBook(FakeState& state, const QDBusConnection& bus, const QString& path,
                                             QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    new IUnknownAdaptor(this);
    new IPublicAddressBookAdaptor(this);
}

int FakePublicAddressBook::Count() const
{
    return state_.Value(QStringLiteral("IPublicAddressBook.Count")).toInt();
}

bool FakePublicAddressBook::Sort(int vSortType)
{
    return Enter(QStringLiteral("IPublicAddressBook.Sort"), {vSortType});
}

bool FakePublicAddressBook::Refresh()
{
    return Enter(QStringLiteral("IPublicAddressBook.Refresh"));
}

QDBusObjectPath FakePublicAddressBook::GetUser(int vIndex)
{
    return HandOut(QStringLiteral("IPublicAddressBook.GetUser"), [this, vIndex] {
        return UserAt(state_, bus_, Path() + QStringLiteral("/User/%1").arg(vIndex),
                      QStringLiteral("IPublicAddressBook.User.%1").arg(vIndex), parent());
    }, {vIndex});
}

}  // namespace testengine
