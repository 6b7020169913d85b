/*
 * Answers D-Bus calls for conferences, application sharing, the address book, contact-center
 * groups and the inbox out of one shared FakeState. FakeCorvex is the entry: its getters hand out
 * the path of a child object, and the children hand out further ones, such as a line's conference
 * and then its participants. Values are read from the state at the moment of the call, so changing
 * the state changes the next answer. Requests go through Enter under a dotted member name; beyond
 * that, only DeleteMessage and SetIsRead write to the state here.
 */
#include "FakeCommandObjects.h"

#include "FakeConferenceObjects.h"
#include "FakeSignedInObjects.h"

#include "IApplicationSharingAdaptor.h"
#include "IConferenceDataAdaptor.h"
#include "IConferenceManagerAdaptor.h"
#include "IContactCenterGroupsAdaptor.h"
#include "IInboxAdaptor.h"
#include "IInboxMessageAdaptor.h"
#include "IPublicAddressBookAdaptor.h"
#include "IUnknownAdaptor.h"

namespace testengine {

QDBusObjectPath FakeCorvex::PublicAddressBook()
{
    return HandOut(QStringLiteral("ICorvex.PublicAddressBook"), [this] {
        // The child gets parent() as its parent, not this object, which makes the two siblings.
        // FakeServer::Close walks only its direct children when it unregisters paths, so an object
        // hung below this one would be missed there.
        return MakeOnce(m_PublicAddressBook, m_State, m_Bus, Path() + QStringLiteral("/PublicAddressBook"),
                                           parent());
    });
}

QDBusObjectPath FakeCorvex::Inbox()
{
    return HandOut(QStringLiteral("ICorvex.Inbox"), [this] {
        return MakeOnce(m_Inbox, m_State, m_Bus, Path() + QStringLiteral("/Inbox"), parent());
    });
}

QDBusObjectPath FakeCorvex::ContactCenterGroups()
{
    return HandOut(QStringLiteral("ICorvex.ContactCenterGroups"), [this] {
        return MakeOnce(m_ContactCenterGroups, m_State, m_Bus,
                                             Path() + QStringLiteral("/ContactCenterGroups"), parent());
    });
}

QDBusObjectPath FakeCorvex::ConferenceManager()
{
    return HandOut(QStringLiteral("ICorvex.ConferenceManager"), [this] {
        return MakeOnce(m_ConferenceManager, m_State, m_Bus, Path() + QStringLiteral("/ConferenceManager"),
                                           parent());
    });
}

FakeConferenceManager::FakeConferenceManager(FakeState& state, const QDBusConnection& bus, const QString& path,
                                             QObject* parent)
    : FakeObject(state, bus, path, parent)
{
    // Each adaptor becomes a child of the object it is given. Qt finds it there when the object is
    // exported and deletes it with the object, so no pointer is kept.
    new IUnknownAdaptor(this);
    new IConferenceManagerAdaptor(this);
}

// Neither this nor the other requests below set a line's status or ActiveLine themselves. After
// Accept or HangUp the line looks as before until the state is changed separately.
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
    // An unset value is an invalid QVariant, whose toInt() gives 0, so the active line reads as 0
    // until the state names one.
    return m_State.Value(QStringLiteral("IConferenceManager.ActiveLine")).toInt();
}

QDBusObjectPath FakeConferenceManager::GetConferenceData(int vLine)
{
    // The return type is spelled out because the lambda returns both nullptr and a derived
    // pointer, from which no single type can be deduced.
    return HandOut(QStringLiteral("IConferenceManager.GetConferenceData"), [this, vLine]() -> FakeObject* {
        // Any set Status makes the line present, 0 included; only an unset one gives nullptr. The
        // check reads the state and not m_Lines, so a line whose Status was cleared is refused
        // even if its object was made earlier. It also comes before m_Lines[vLine], which would
        // insert a null entry for a line without a conference.
        if (!m_State.Value(QStringLiteral("IConferenceData.%1.Status").arg(vLine)).isValid()) {
            return nullptr;
        }
        return MakeOnce(m_Lines[vLine], m_State, m_Bus, Path() + QStringLiteral("/Line%1").arg(vLine), vLine, parent());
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
        // No state value is checked first: unlike a line, this object is handed out even when
        // nothing about application sharing has been set.
        return MakeOnce(m_Sharing, m_State, m_Bus, Path() + QStringLiteral("/Glimra"), parent());
    });
}

FakeConferenceData::FakeConferenceData(FakeState& state, const QDBusConnection& bus, const QString& path, int line,
                                       QObject* parent)
    : FakeObject(state, bus, path, parent), m_Line(line)
{
    new IUnknownAdaptor(this);
    new IConferenceDataAdaptor(this);
}

QVariant FakeConferenceData::Field(const char* name) const
{
    return m_State.Value(QStringLiteral("IConferenceData.%1.%2").arg(m_Line).arg(QLatin1String(name)));
}

QDBusObjectPath FakeConferenceData::GetParticipant(int vIndex)
{
    return HandOut(QStringLiteral("IConferenceData.GetParticipant"), [this, vIndex]() -> FakeObject* {
        const QString prefix = QStringLiteral("IConferenceData.%1.Participant.%2").arg(m_Line).arg(vIndex);
        if (!m_State.Value(prefix + QStringLiteral(".UserID")).isValid()) {
            return nullptr;
        }
        return MakeOnce(m_Participants[vIndex], m_State, m_Bus, Path() + QStringLiteral("/Participant/%1").arg(vIndex),
                        prefix, parent());
    }, {vIndex});
}

int FakeConferenceData::GetTrafficTotal(int& pOutgoingVoice, int& pIncomingVideo, int& pOutgoingVideo,
                                        int& pIncomingData, int& pOutgoingData)
{
    // The totals are zero whatever "Traffic" holds; the numbers set there show up only in
    // GetTrafficDifferential.
    pOutgoingVoice = pIncomingVideo = pOutgoingVideo = pIncomingData = pOutgoingData = 0;
    Enter(QStringLiteral("IConferenceData.GetTrafficTotal"));
    return 0;
}

int FakeConferenceData::GetTrafficDifferential(int& pOutgoingVoice, int& pIncomingVideo, int& pOutgoingVideo,
                                               int& pIncomingData, int& pOutgoingData)
{
    const QVariantList traffic = Field("Traffic").toList();
    // value(i) past the end of the list gives an invalid QVariant and so 0, which lets a short or
    // unset list work without a size check.
    const auto at = [&traffic](int i) { return traffic.value(i).toInt(); };
    // QtDBus sends the return value as the first output and the reference parameters after it, so
    // entry 0 is returned and entries 1 to 5 fill the parameters. The list 10, 20, 30, 40, 50, 60
    // returns 10, with pOutgoingVoice 20 and pOutgoingData 60.
    pOutgoingVoice = at(1);
    pIncomingVideo = at(2);
    pOutgoingVideo = at(3);
    pIncomingData = at(4);
    pOutgoingData = at(5);
    Enter(QStringLiteral("IConferenceData.GetTrafficDifferential"));
    return at(0);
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
    return m_State.Value(QStringLiteral("IApplicationSharing.Status"), 1).toInt();
}

QString FakeApplicationSharing::ScreenName() const
{
    return m_State.Value(QStringLiteral("IApplicationSharing.ScreenName")).toString();
}

int FakeApplicationSharing::Bandwidth() const
{
    return m_State.Value(QStringLiteral("IApplicationSharing.Bandwidth")).toInt();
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

int FakePublicAddressBook::Count() const
{
    return m_State.Value(QStringLiteral("IPublicAddressBook.Count")).toInt();
}

bool FakePublicAddressBook::Sort(int vSortType)
{
    // The answer is simply what Enter reports. vSortType is passed along as an argument but
    // reorders nothing, so each index keeps its user.
    return Enter(QStringLiteral("IPublicAddressBook.Sort"), {vSortType});
}

bool FakePublicAddressBook::Refresh()
{
    Enter(QStringLiteral("IPublicAddressBook.Refresh"));
    return false;
}

QDBusObjectPath FakePublicAddressBook::GetUser(int vIndex)
{
    return HandOut(QStringLiteral("IPublicAddressBook.GetUser"), [this, vIndex] {
        // Index 4 reads its values under "IPublicAddressBook.User.4" and keeps its object in
        // m_Users[4]; the path carries the same index.
        return ListedUser(m_Users[vIndex], m_State, m_Bus, Path() + QStringLiteral("/User/%1").arg(vIndex),
                          QStringLiteral("IPublicAddressBook.User.%1").arg(vIndex), parent());
    }, {vIndex});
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
    // There is no function to make a group, in keeping with Count(), which is fixed at 0. The
    // index is still passed on as the call's argument.
    return HandOut(QStringLiteral("IContactCenterGroups.GetContactCenterGroup"), nullptr, {vIndex});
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

int FakeInbox::Count() const
{
    return m_State.Value(QStringLiteral("IInbox.Count")).toInt();
}

namespace {

// GetMessage and DeleteMessage both build their keys here, so they agree on where message 2 lives:
// "IInbox.Message.2".
QString MessagePrefix(int index)
{
    return QStringLiteral("IInbox.Message.%1").arg(index);
}

}  // namespace

QDBusObjectPath FakeInbox::GetMessage(int vIndex)
{
    return HandOut(QStringLiteral("IInbox.GetMessage"), [this, vIndex]() -> FakeObject* {
        const QString prefix = MessagePrefix(vIndex);
        if (!m_State.Value(prefix + QStringLiteral(".MessageID")).isValid()) {
            return nullptr;
        }
        // The object is tied to the position, not to the message. After DeleteMessage moves values
        // up, the object for index 2 shows the message that used to be at 3.
        return MakeOnce(m_Messages[vIndex], m_State, m_Bus, Path() + QStringLiteral("/Message/%1").arg(vIndex), prefix,
                        parent());
    }, {vIndex});
}

bool FakeInbox::Refresh()
{
    // Enter's result is dropped: the answer is false either way, and the messages stay as they
    // are.
    Enter(QStringLiteral("IInbox.Refresh"));
    return false;
}

bool FakeInbox::DeleteMessage(int vMessageID)
{
    // A false from Enter ends the call before the inbox is touched. An unknown id gets past this
    // point, so it has gone through Enter even though the answer is false.
    if (!Enter(QStringLiteral("IInbox.DeleteMessage"), {vMessageID})) {
        return false;
    }
    const int count = Count();
    int found = 0;
    // Positions start at 1, which leaves 0 free to mean not found. The loop stops at the first
    // match, so of two messages with the same id only the earlier one goes.
    for (int i = 1; i <= count && found == 0; ++i) {
        const QVariant id = m_State.Value(MessagePrefix(i) + QStringLiteral(".MessageID"));
        // The isValid() test matters for id 0: an unset MessageID also converts to 0 and would
        // match a gap in the list.
        if (id.isValid() && id.toInt() == vMessageID) {
            found = i;
        }
    }
    if (found == 0) {
        return false;
    }
    // Going upward reads each message before it is overwritten. With three messages and a match at
    // 2, the values of 3 are copied to 2, then 3 is cleared because i equals count. Clearing
    // MessageID is what makes GetMessage(3) give nullptr afterwards.
    for (int i = found; i <= count; ++i) {
        for (const QString& name : FakeInboxMessage::FieldNames()) {
            m_State.SetValue(MessagePrefix(i) + QLatin1Char('.') + name,
                            i < count ? m_State.Value(MessagePrefix(i + 1) + QLatin1Char('.') + name) : QVariant());
        }
    }
    // The count is lowered last, once the values have been moved and the last position cleared.
    m_State.SetValue(QStringLiteral("IInbox.Count"), count - 1);
    return true;
}

void FakeInbox::SendMessage(const QString& vUserID, const QString& vSubject, const QString& vBody)
{
    Enter(QStringLiteral("IInbox.SendMessage"), {vUserID, vSubject, vBody});
}

FakeInboxMessage::FakeInboxMessage(FakeState& state, const QDBusConnection& bus, const QString& path,
                                   const QString& prefix, QObject* parent)
    : FakeObject(state, bus, path, parent), m_Prefix(prefix)
{
    new IUnknownAdaptor(this);
    new IInboxMessageAdaptor(this);
}

const QStringList& FakeInboxMessage::FieldNames()
{
    // DeleteMessage moves exactly these names. A new value read through Field must be added here
    // too, or it would stay at its old position and end up with another message. Importance is
    // left out because it is a constant and has no key.
    static const QStringList kNames = {
        QStringLiteral("From"),      QStringLiteral("IsRead"),          QStringLiteral("Received"),
        QStringLiteral("ItemType"),  QStringLiteral("Subject"),         QStringLiteral("Body"),
        QStringLiteral("MessageID"), QStringLiteral("ContactDuration"), QStringLiteral("ContactTime"),
        QStringLiteral("FromID")};
    return kNames;
}

QVariant FakeInboxMessage::Field(const char* name) const
{
    return m_State.Value(m_Prefix + QLatin1Char('.') + QLatin1String(name));
}

void FakeInboxMessage::SetIsRead(bool value)
{
    // The one string is both the call's name and the state key, for example
    // "IInbox.Message.2.IsRead", so calls for different messages can be told apart.
    const QString member = m_Prefix + QStringLiteral(".IsRead");
    // The new value is stored only when Enter returns true; otherwise the message keeps its old
    // IsRead.
    if (Enter(member, {value})) {
        m_State.SetValue(member, value);
    }
}

}  // namespace testengine
