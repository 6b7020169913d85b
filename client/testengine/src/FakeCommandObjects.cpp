#include "FakeCommandObjects.h"

#include "IApplicationSharingAdaptor.h"
#include "IConferenceDataAdaptor.h"
#include "IConferenceManagerAdaptor.h"
#include "IContactCenterGroupsAdaptor.h"
#include "IInboxAdaptor.h"
#include "IPublicAddressBookAdaptor.h"
#include "IUnknownAdaptor.h"

namespace testengine {

namespace {

const QDBusObjectPath kNoObject(QStringLiteral("/"));

// The object of type T in `slot`, made and put on the bus at its first use.
template <class T>
FakeObject* Once(FakeObject*& slot, FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent)
{
    if (slot == nullptr) {
        slot = new T(state, bus, path, parent);
        if (!slot->Register()) {
            delete slot;
            slot = nullptr;
        }
    }
    return slot;
}

}  // namespace

QDBusObjectPath FakeCorvex::PublicAddressBook()
{
    return HandOut(QStringLiteral("ICorvex.PublicAddressBook"), [this] {
        return Once<FakePublicAddressBook>(publicAddressBook_, state_, bus_, Path() + QStringLiteral("/PublicAddressBook"),
                                           parent());
    });
}

QDBusObjectPath FakeCorvex::Inbox()
{
    return HandOut(QStringLiteral("ICorvex.Inbox"), [this] {
        return Once<FakeInbox>(inbox_, state_, bus_, Path() + QStringLiteral("/Inbox"), parent());
    });
}

QDBusObjectPath FakeCorvex::ContactCenterGroups()
{
    return HandOut(QStringLiteral("ICorvex.ContactCenterGroups"), [this] {
        return Once<FakeContactCenterGroups>(contactCenterGroups_, state_, bus_,
                                             Path() + QStringLiteral("/ContactCenterGroups"), parent());
    });
}

QDBusObjectPath FakeCorvex::ConferenceManager()
{
    return HandOut(QStringLiteral("ICorvex.ConferenceManager"), [this] {
        return Once<FakeConferenceManager>(conferenceManager_, state_, bus_, Path() + QStringLiteral("/ConferenceManager"),
                                           parent());
    });
}

FakeConferenceManager::FakeConferenceManager(FakeState& state, const QDBusConnection& bus, const QString& path,
                                             QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    new IUnknownAdaptor(this);
    new IConferenceManagerAdaptor(this);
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

int FakeConferenceManager::ActiveLine() const
{
    return state_.Value(QStringLiteral("IConferenceManager.ActiveLine")).toInt();
}

QDBusObjectPath FakeConferenceManager::GetConferenceData(int vLine)
{
    return HandOut(QStringLiteral("IConferenceManager.GetConferenceData"), [this, vLine]() -> FakeObject* {
        if (!state_.Value(QStringLiteral("IConferenceData.%1.Status").arg(vLine)).isValid()) {
            return nullptr;
        }
        FakeConferenceData*& data = lines_[vLine];
        if (data == nullptr) {
            data = new FakeConferenceData(state_, bus_, Path() + QStringLiteral("/Line%1").arg(vLine), vLine, parent());
            if (!data->Register()) {
                delete data;
                data = nullptr;
            }
        }
        return data;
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
    return HandOut(QStringLiteral("IConferenceManager.Glimra"), [this]() -> FakeObject* {
        if (sharing_ == nullptr) {
            sharing_ = new FakeApplicationSharing(state_, bus_, Path() + QStringLiteral("/Glimra"), parent());
            if (!sharing_->Register()) {
                delete sharing_;
                sharing_ = nullptr;
            }
        }
        return sharing_;
    });
}

FakeConferenceData::FakeConferenceData(FakeState& state, const QDBusConnection& bus, const QString& path, int line,
                                       QObject* parent)
    : FakeObject(state, bus, path, parent), line_(line)
{
    new IUnknownAdaptor(this);
    new IConferenceDataAdaptor(this);
}

QVariant FakeConferenceData::Field(const char* name) const
{
    return state_.Value(QStringLiteral("IConferenceData.%1.%2").arg(line_).arg(QLatin1String(name)));
}

QDBusObjectPath FakeConferenceData::GetParticipant(int vIndex)
{
    Enter(QStringLiteral("IConferenceData.GetParticipant"), {vIndex});
    return kNoObject;
}

int FakeConferenceData::GetTrafficTotal(int& pOutgoingVoice, int& pIncomingVideo, int& pOutgoingVideo,
                                        int& pIncomingData, int& pOutgoingData)
{
    pOutgoingVoice = pIncomingVideo = pOutgoingVideo = pIncomingData = pOutgoingData = 0;
    return 0;
}

int FakeConferenceData::GetTrafficDifferential(int& pOutgoingVoice, int& pIncomingVideo, int& pOutgoingVideo,
                                               int& pIncomingData, int& pOutgoingData)
{
    return GetTrafficTotal(pOutgoingVoice, pIncomingVideo, pOutgoingVideo, pIncomingData, pOutgoingData);
}

FakeApplicationSharing::FakeApplicationSharing(FakeState& state, const QDBusConnection& bus, const QString& path,
                                               QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    new IUnknownAdaptor(this);
    new IApplicationSharingAdaptor(this);
}

void FakeApplicationSharing::Start()
{
    Enter(QStringLiteral("IApplicationSharing.Start"));
}

void FakeApplicationSharing::Stop()
{
    Enter(QStringLiteral("IApplicationSharing.Stop"));
}

void FakeApplicationSharing::Invite()
{
    Enter(QStringLiteral("IApplicationSharing.Invite"));
}

void FakeApplicationSharing::Join()
{
    Enter(QStringLiteral("IApplicationSharing.Join"));
}

int FakeApplicationSharing::Status() const
{
    return state_.Value(QStringLiteral("IApplicationSharing.Status"), 1).toInt();
}

QString FakeApplicationSharing::ScreenName() const
{
    return state_.Value(QStringLiteral("IApplicationSharing.ScreenName")).toString();
}

int FakeApplicationSharing::Bandwidth() const
{
    return state_.Value(QStringLiteral("IApplicationSharing.Bandwidth")).toInt();
}

bool FakeApplicationSharing::AllowControl(bool vAllow)
{
    return Enter(QStringLiteral("IApplicationSharing.AllowControl"), {vAllow});
}

FakePublicAddressBook::FakePublicAddressBook(FakeState& state, const QDBusConnection& bus, const QString& path,
                                             QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    new IUnknownAdaptor(this);
    new IPublicAddressBookAdaptor(this);
}

bool FakePublicAddressBook::Sort(int vSortType)
{
    return Enter(QStringLiteral("IPublicAddressBook.Sort"), {vSortType});
}

bool FakePublicAddressBook::Refresh()
{
    Enter(QStringLiteral("IPublicAddressBook.Refresh"));
    return false;
}

QDBusObjectPath FakePublicAddressBook::GetUser(int vIndex)
{
    Enter(QStringLiteral("IPublicAddressBook.GetUser"), {vIndex});
    return kNoObject;
}

FakeContactCenterGroups::FakeContactCenterGroups(FakeState& state, const QDBusConnection& bus, const QString& path,
                                                 QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    new IUnknownAdaptor(this);
    new IContactCenterGroupsAdaptor(this);
}

QDBusObjectPath FakeContactCenterGroups::GetContactCenterGroup(int vIndex)
{
    Enter(QStringLiteral("IContactCenterGroups.GetContactCenterGroup"), {vIndex});
    return kNoObject;
}

bool FakeContactCenterGroups::Refresh()
{
    Enter(QStringLiteral("IContactCenterGroups.Refresh"));
    return false;
}

FakeInbox::FakeInbox(FakeState& state, const QDBusConnection& bus, const QString& path, QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    new IUnknownAdaptor(this);
    new IInboxAdaptor(this);
}

QDBusObjectPath FakeInbox::GetMessage(int vIndex)
{
    Enter(QStringLiteral("IInbox.GetMessage"), {vIndex});
    return kNoObject;
}

bool FakeInbox::Refresh()
{
    Enter(QStringLiteral("IInbox.Refresh"));
    return false;
}

bool FakeInbox::DeleteMessage(int vMessageID)
{
    Enter(QStringLiteral("IInbox.DeleteMessage"), {vMessageID});
    return false;
}

void FakeInbox::SendMessage(const QString& vUserID, const QString& vSubject, const QString& vBody)
{
    Enter(QStringLiteral("IInbox.SendMessage"), {vUserID, vSubject, vBody});
}

}  // namespace testengine
