/*
 * Copies what the engine knows of a user into plain structs, so that the page texts can be built
 * without calling the engine. ReadStatus reaches the status object through StatusOf and reads the
 * user, contact center and communication center below it, while ReadUserCard copies the fields of
 * one user object. An empty status or user reference gives a struct with its initial values.
 */
#include "orvane/shell/PageFacts.h"

namespace PageDocument {

engine::EngineRef<corvexapi::IStatus> StatusOf(const engine::EngineRef<corvexapi::ICorvex>& corvex)
{
    // The status object hangs below the home connection, so it takes two steps from the root;
    // ReadStatus tests the final reference.
    const auto home = corvex.Object<corvexapi::IHomeConnection>(&corvexapi::ICorvex::HomeConnection);
    return home.Object<corvexapi::IStatus>(&corvexapi::IHomeConnection::Status);
}

StatusFacts ReadStatus(const engine::EngineRef<corvexapi::ICorvex>& corvex)
{
    StatusFacts facts;
    const auto status = StatusOf(corvex);
    if (!status) {
        return facts;
    }
    const auto user = status.Object<corvexapi::IUserData>(&corvexapi::IStatus::User);
    facts.FirstName = user.Property<QString>("FirstName");
    facts.LastName = user.Property<QString>("LastName");
    facts.SiteName = status.Property<QString>("SiteName");
    facts.Gatekeeper = status.Property<QString>("Gatekeeper");
    facts.LoggedIn = status.Property<bool>("LoggedIn");

    const auto contact = status.Object<corvexapi::IContactCenter>(&corvexapi::IStatus::ContactCenter);
    facts.ContactCenterMember = contact.Property<bool>("Member");
    // The details are read for members only. For others they keep their initial values, and Status
    // leaves the section out.
    if (facts.ContactCenterMember) {
        facts.AutomaticAnswer = contact.Property<bool>("AutomaticAnswer");
        facts.ContactCenterAvailable = contact.Property<bool>("Available");
    }

    const auto communication =
        status.Object<corvexapi::ICommunicationCenter>(&corvexapi::IStatus::CommunicationCenter);
    facts.CommunicationCenterMember = communication.Property<bool>("Member");
    if (facts.CommunicationCenterMember) {
        ForEachPosition(communication.Property<int>("DepartmentCount"), [&](int position) {
            // A failed call adds no entry and hands false back to ForEachPosition, so the list can
            // be shorter than DepartmentCount.
            const auto reply = communication.TryCall(&corvexapi::ICommunicationCenter::GetDepartment, position);
            if (reply) {
                facts.Departments.append(reply->argumentAt<0>());
            }
            return reply.has_value();
        });
        facts.CommunicationCenterAvailable = communication.Property<bool>("Available");
    }
    return facts;
}

UserCard ReadUserCard(const engine::EngineRef<corvexapi::IUserData>& user)
{
    UserCard card;
    // The card of an empty reference still makes a page: Card writes its labels with nothing
    // beside them.
    if (!user) {
        return card;
    }
    card.FirstName = user.Property<QString>("FirstName");
    card.LastName = user.Property<QString>("LastName");
    card.Address = user.Property<QString>("Address");
    card.City = user.Property<QString>("City");
    card.State = user.Property<QString>("State");
    card.Zip = user.Property<QString>("Zip");
    card.Country = user.Property<QString>("Country");
    card.BusinessPhone = user.Property<QString>("BusinessPhone");
    card.HomePhone = user.Property<QString>("HomePhone");
    card.CellPhone = user.Property<QString>("CellPhone");
    card.Fax = user.Property<QString>("Fax");
    card.EMail1 = user.Property<QString>("EMail1");
    return card;
}

}  // namespace PageDocument
