/*
 * Keeps a numbered table of capabilities and, beside it, descriptors that say which of them can be
 * used together. A descriptor is a list of alternative sets: one capability may be picked from
 * each set. The numbers link the two parts, both in H.245 messages and in the lookups here. A set
 * is built locally with Add and SetCapability, or from a peer's message by matching it against the
 * local set, and BuildCapabilitySet writes it out. Table and sets share ownership of the
 * capabilities through H323CapabilityList.
 */
#include "h323/H323Capabilities.h"

#include <algorithm>

#include "h245/AlternativeCapabilitySet.h"
#include "h245/ArrayOf_AlternativeCapabilitySet.h"
#include "h245/ArrayOf_CapabilityDescriptor.h"
#include "h245/ArrayOf_CapabilityTableEntry.h"
#include "h245/AudioCapability.h"
#include "h245/Capability.h"
#include "h245/CapabilityDescriptor.h"
#include "h245/CapabilityTableEntry.h"
#include "h245/DataApplicationCapability.h"
#include "h245/DataType.h"
#include "h245/NonStandardParameter.h"
#include "h245/TerminalCapabilitySet.h"
#include "h245/UserInputCapability.h"
#include "h245/VideoCapability.h"
#include "h323trace/Trace.h"
#include "x691/Array.h"
#include "x691/Integer.h"

namespace h323 {

namespace {

// Presence numbers in TerminalCapabilitySet, CapabilityTableEntry and
// CapabilityDescriptor.
constexpr unsigned CapabilityTableField = 1;
constexpr unsigned CapabilityDescriptorsField = 2;
constexpr unsigned EntryCapabilityField = 0;
constexpr unsigned SimultaneousCapabilitiesField = 0;

// The alternative nonStandard, first in every media choice.
constexpr unsigned NonStandard = 0;

const char* Name(H323Capability::MainTypes type)
{
    return H323Capability::MainTypeName(type);
}

// The non-standard parameter a nonStandard alternative holds: the value
// itself, or the first of a list.
const h245::NonStandardParameter* NonStandardOf(const x691::Choice& choice)
{
    if (const auto* parameter = dynamic_cast<const h245::NonStandardParameter*>(choice.GetObject()))
        return parameter;
    const auto* list = dynamic_cast<const x691::Array*>(choice.GetObject());
    if (list != nullptr && list->GetSize() > 0)
        return dynamic_cast<const h245::NonStandardParameter*>(&(*list)[0]);
    return nullptr;
}

// A descriptor without sets, or with nothing but empty sets, gives false.
bool HasAnyNumber(const H323SimultaneousCapabilities& descriptor)
{
    return std::any_of(descriptor.begin(), descriptor.end(),
                       [](const H323CapabilityList* list) { return list->Size() > 0; });
}

}  // namespace

// --- H323CapabilityList ---------------------------------------------------

void H323CapabilityList::Append(H323Capability* capability)
{
    Add(capability);
    // items_ holds plain pointers, held_ the matching shares. A capability that no shared_ptr owns
    // yet gets no share here: the list then merely borrows it, and its owner must outlive the
    // entry.
    if (std::shared_ptr<H323Capability> owner = capability->weak_from_this().lock())
        held_.push_back(std::move(owner));
}

bool H323CapabilityList::RemoveNumber(unsigned number)
{
    const auto found = std::find_if(items_.begin(), items_.end(), [number](const H323Capability* capability) {
        return capability->GetCapabilityNumber() == number;
    });
    return found != items_.end() && Remove(*found);
}

bool H323CapabilityList::Remove(const H323Capability* capability)
{
    const auto found = std::find(items_.begin(), items_.end(), capability);
    if (found == items_.end())
        return false;
    // One entry and one share go per call, so a capability that was appended twice stays listed
    // and held once. Dropping the last share destroys the capability, and the caller's pointer
    // with it.
    items_.erase(found);
    const auto held = std::find_if(held_.begin(), held_.end(),
                                   [capability](const auto& owner) { return owner.get() == capability; });
    if (held != held_.end())
        held_.erase(held);
    return true;
}

bool H323CapabilityList::HasNumber(unsigned number) const
{
    return std::any_of(items_.begin(), items_.end(), [number](const H323Capability* capability) {
        return capability->GetCapabilityNumber() == number;
    });
}

void H323CapabilityList::RemoveAll()
{
    items_.clear();
    held_.clear();
}

// --- H323Capabilities -----------------------------------------------------

H323Capabilities::H323Capabilities(const H323Capabilities& local, const h245::TerminalCapabilitySet& pdu)
{
    if (pdu.HasOptionalField(CapabilityTableField)) {
        for (std::size_t i = 0; i < pdu.capabilityTable.GetSize(); ++i) {
            const auto& entry = static_cast<const h245::CapabilityTableEntry&>(pdu.capabilityTable[i]);
            // An entry may carry a number without a capability; there is nothing to match then.
            if (!entry.HasOptionalField(EntryCapabilityField))
                continue;
            const H323Capability* match = local.FindCapability(entry.capability);
            if (match == nullptr)
                continue;
            // The local capability is cloned because OnReceivedPDU narrows it to the peer's
            // limits, and the local set must keep its own values.
            std::shared_ptr<H323Capability> copy = match->Clone();
            // The copy takes the peer's number, since the descriptors below refer to capabilities
            // by that number.
            copy->SetCapabilityNumber(entry.capabilityTableEntryNumber.GetUnsignedValue());
            // A capability that refuses the peer's content does not enter the table, and its
            // number then leads nowhere.
            if (copy->OnReceivedPDU(entry.capability))
                Append(std::move(copy));
        }
    }

    if (!pdu.HasOptionalField(CapabilityDescriptorsField))
        return;
    // Descriptors are stored by their position in the message, not by the descriptor number the
    // peer gave them.
    set_.EnsureSize(pdu.capabilityDescriptors.GetSize());
    for (std::size_t i = 0; i < pdu.capabilityDescriptors.GetSize(); ++i) {
        const auto& descriptor = static_cast<const h245::CapabilityDescriptor&>(pdu.capabilityDescriptors[i]);
        if (!descriptor.HasOptionalField(SimultaneousCapabilitiesField))
            continue;
        H323SimultaneousCapabilities& simultaneous = *set_[i];
        const auto& alternatives = descriptor.simultaneousCapabilities;
        simultaneous.EnsureSize(alternatives.GetSize());
        for (std::size_t j = 0; j < alternatives.GetSize(); ++j) {
            const auto& alternative = static_cast<const h245::AlternativeCapabilitySet&>(alternatives[j]);
            for (std::size_t k = 0; k < alternative.GetSize(); ++k) {
                const auto& number = static_cast<const x691::Integer&>(alternative[k]);
                // Numbers without a table entry are dropped. If the peer sends the sets {1, 2} and
                // {3} and nothing local matches 2, the result is {1} and {3}. A set can end up
                // empty this way; BuildCapabilitySet skips such sets.
                if (H323Capability* capability = FirstWithNumber(number.GetUnsignedValue()))
                    simultaneous[j]->Append(capability);
            }
        }
    }
}

H323Capabilities::~H323Capabilities() = default;

unsigned H323Capabilities::FreeNumber(unsigned wished) const
{
    // Numbers start at 1, so a wish for 0 counts as 1. The search goes upwards from the wish: with
    // 1, 2 and 4 taken, a wish for 1 gives 3 and a wish for 4 gives 5.
    unsigned candidate = wished == 0 ? 1 : wished;
    while (FirstWithNumber(candidate) != nullptr)
        ++candidate;
    return candidate;
}

// If a number occurs twice, as a peer's table may have it, the earlier entry wins.
H323Capability* H323Capabilities::FirstWithNumber(unsigned number) const
{
    for (H323Capability* capability : table_)
        if (capability->GetCapabilityNumber() == number)
            return capability;
    return nullptr;
}

void H323Capabilities::Append(std::shared_ptr<H323Capability> capability)
{
    // The list shares the ownership that the pointer holds.
    table_.Append(capability.get());
}

void H323Capabilities::Add(H323Capability* capability)
{
    // Adding the same object again does nothing and keeps its number, which lets SetCapability
    // place one capability in several sets.
    if (capability == nullptr || std::find(table_.begin(), table_.end(), capability) != table_.end())
        return;
    // Whatever number the capability carried is replaced by the lowest free one.
    capability->SetCapabilityNumber(FreeNumber(1));
    // An existing owner has to be looked up first: a second, independent shared_ptr on the same
    // object would delete it twice. Without an owner the table takes the object over, so it must
    // come from new and the caller must not delete it.
    std::shared_ptr<H323Capability> owner = capability->weak_from_this().lock();
    Append(owner ? std::move(owner) : std::shared_ptr<H323Capability>(capability));
    Trace("H323", "H323Capabilities::Add", "added %s", capability->Describe().c_str());
}

unsigned H323Capabilities::SetCapability(unsigned descriptorNum, unsigned simultaneousNum, H323Capability* capability)
{
    if (capability == nullptr)
        return 0;
    // Add has to run before the capability goes into a set: it puts the object under a shared_ptr,
    // and without that the set's Append would find no share to take.
    Add(capability);
    const bool newDescriptor = descriptorNum == AppendPosition;
    // AppendPosition is turned into a real index before 1 is added to it below. With two
    // descriptors present the new one gets index 2.
    if (newDescriptor)
        descriptorNum = static_cast<unsigned>(set_.Size());
    set_.EnsureSize(descriptorNum + 1);
    H323SimultaneousCapabilities& descriptor = *set_[descriptorNum];
    if (simultaneousNum == AppendPosition)
        simultaneousNum = static_cast<unsigned>(descriptor.Size());
    descriptor.EnsureSize(simultaneousNum + 1);
    descriptor[simultaneousNum]->Append(capability);
    // The result depends on the call: the index of a descriptor just appended, otherwise the index
    // of the alternative set within the given descriptor. A null capability gives 0 as well, so 0
    // alone does not tell success from failure.
    return newDescriptor ? descriptorNum : simultaneousNum;
}

H323Capability* H323Capabilities::Copy(const H323Capability& capability)
{
    std::shared_ptr<H323Capability> copy = capability.Clone();
    // The number is kept if it is free here; otherwise the next free one above it is used, for
    // example 6 when 5 is taken.
    copy->SetCapabilityNumber(FreeNumber(capability.GetCapabilityNumber()));
    H323Capability* added = copy.get();
    Append(std::move(copy));
    Trace("H323", "H323Capabilities::Copy", "added capability %s", added->Describe().c_str());
    return added;
}

bool H323Capabilities::Merge(const H323Capabilities& other)
{
    if (&other == this)
        return table_.Size() > 0;
    // A capability that compares equal to one in this table is not copied, so the existing object
    // with its own settings stays.
    for (const H323Capability* capability : other.table_)
        if (FindCapability(*capability) == nullptr)
            Copy(*capability);
    // The descriptors are replaced, not combined: those this set had before are gone.
    set_ = other.set_;
    // Judged by the table after the merge, so entries that were here before count too.
    const bool accepted = table_.Size() > 0;
    Trace("H245", "H323Capabilities::Merge", "received capability set is %s", accepted ? "accepted" : "rejected");
    return accepted;
}

H323Capability* H323Capabilities::FindCapability(const ctl::String& name) const
{
    Trace("H323", "H323Capabilities::FindCapability", "capabilityName: \"%s\"", name.c_str());
    // The name must match exactly, and the first hit in table order is returned. The other lookups
    // follow table order as well, so the order of adding decides between several matches.
    for (H323Capability* capability : table_) {
        if (capability->GetCapabilityName() == name) {
            Trace("H323", "H323Capabilities::FindCapability", "found capability");
            return capability;
        }
    }
    return nullptr;
}

H323Capability* H323Capabilities::FindCapability(const H323Capability& wanted) const
{
    constexpr const char* where = "H323Capabilities::FindCapability(H323Capability)";
    Trace("H323", where, "capability: %s", wanted.Describe().c_str());
    for (H323Capability* capability : table_) {
        if (capability->Compare(wanted) == 0) {
            Trace("H323", where, "found capability: %s", capability->Describe().c_str());
            return capability;
        }
    }
    return nullptr;
}

H323Capability* H323Capabilities::FindCapability(const h245::Capability& capability) const
{
    Trace("H323", "H323Capabilities::FindCapability(h245::capability)", "%s", capability.GetTagName().c_str());
    // Each medium has three alternatives in a row: receive, transmit, and both. The lookup ignores
    // the direction; a capability can still refuse it in OnReceivedPDU, as audio does with
    // transmit only.
    switch (capability.GetIndex()) {
    case 1:
    case 2:
    case 3: return FindByChoice(H323Capability::e_Video, capability.GetVideoCapability());
    case 4:
    case 5:
    case 6: return FindByChoice(H323Capability::e_Audio, capability.GetAudioCapability());
    case 7:
    case 8:
    case 9: {
        // For data the choice that names the kind sits one level deeper, in the application field.
        const h245::DataApplicationCapability* data = capability.GetDataApplicationCapability();
        return data != nullptr ? FindByChoice(H323Capability::e_Data, &data->application) : nullptr;
    }
    case 15:
    case 16:
    case 17: return FindByChoice(H323Capability::e_UserInput, capability.GetUserInputCapability());
    default: return nullptr;
    }
}

H323Capability* H323Capabilities::FindCapability(const h245::DataType& dataType) const
{
    Trace("H323", "H323Capabilities::FindCapability(h245::DataType)", "%s ", dataType.GetTagName().c_str());
    // DataType has its own numbering with one alternative per medium: 2 is video here, while in
    // Capability 2 is one of three video alternatives.
    switch (dataType.GetIndex()) {
    case 2: return FindByChoice(H323Capability::e_Video, dataType.GetVideoCapability());
    case 3: return FindByChoice(H323Capability::e_Audio, dataType.GetAudioCapability());
    case 4: {
        const h245::DataApplicationCapability* data = dataType.GetDataApplicationCapability();
        return data != nullptr ? FindByChoice(H323Capability::e_Data, &data->application) : nullptr;
    }
    default: return nullptr;
    }
}

H323Capability* H323Capabilities::FindByChoice(H323Capability::MainTypes mainType, const x691::Choice* choice) const
{
    if (choice == nullptr)
        return nullptr;
    // For standard alternatives the index itself is the subtype. Index 0 is shared by all
    // non-standard kinds, so those have to be told apart by their parameter below.
    if (choice->GetIndex() != NonStandard)
        return FindCapability(mainType, static_cast<int>(choice->GetIndex()));

    constexpr const char* where = "H323Capabilities::FindCapability(main, sub, uint)";
    Trace("H323", where, "%s nonStandard", Name(mainType));
    const h245::NonStandardParameter* parameter = NonStandardOf(*choice);
    if (parameter == nullptr)
        return nullptr;
    for (H323Capability* capability : table_) {
        if (capability->GetMainType() == mainType && capability->GetSubType() == NonStandard &&
            capability->MatchesNonStandard(*parameter)) {
            Trace("H323", where, "found capability %s", capability->Describe().c_str());
            return capability;
        }
    }
    return nullptr;
}

H323Capability* H323Capabilities::FindCapability(H323Capability::MainTypes mainType, int subType) const
{
    constexpr const char* where = "H323Capabilities::FindCapability(main, uint)";
    Trace("H323", where, "%s subtype = %d", Name(mainType), subType);
    for (H323Capability* capability : table_) {
        // A subtype of -1 matches the first capability of the main type, whatever its subtype.
        if (capability->GetMainType() == mainType &&
            (subType == -1 || capability->GetSubType() == static_cast<unsigned>(subType))) {
            Trace("H323", where, "found capability %s", capability->Describe().c_str());
            return capability;
        }
    }
    return nullptr;
}

H323Capability* H323Capabilities::GetAt(std::size_t position) const
{
    // A position past the end gives null, so callers can count up until nothing comes back.
    return position < table_.Size() ? table_[position] : nullptr;
}

void H323Capabilities::RemoveAll()
{
    // The descriptors go with the capabilities: kept empty, they would stay in
    // every later capability set as alternative sets without a number.
    set_.RemoveAll();
    table_.RemoveAll();
}

void H323Capabilities::Remove(H323Capability* capability)
{
    if (capability == nullptr)
        return;
    const unsigned number = capability->GetCapabilityNumber();
    // Both loops run backwards because RemoveAt shifts the later elements down; going forwards,
    // the element after a removed one would be skipped.
    for (std::size_t i = set_.Size(); i-- > 0;) {
        H323SimultaneousCapabilities& descriptor = *set_[i];
        bool emptied = false;
        for (std::size_t j = descriptor.Size(); j-- > 0;) {
            // A set is removed when this call took its last number. One that was empty before
            // stays, since RemoveNumber returns false for it. The same goes for descriptors
            // through emptied.
            if (descriptor[j]->RemoveNumber(number) && descriptor[j]->Size() == 0) {
                descriptor.RemoveAt(j);
                emptied = descriptor.Size() == 0;
            }
        }
        if (emptied)
            set_.RemoveAt(i);
    }
    // The table comes last, so its share keeps the capability alive while the sets let go of
    // theirs.
    table_.Remove(capability);
}

bool H323Capabilities::IsListed(const H323Capability& capability) const
{
    return IsListed(capability.GetCapabilityNumber());
}

bool H323Capabilities::IsListed(unsigned number) const
{
    // Looks at the descriptors alone: a capability can be in the table without being listed.
    for (const H323SimultaneousCapabilities* descriptor : set_)
        for (const H323CapabilityList* list : *descriptor)
            if (list->HasNumber(number))
                return true;
    return false;
}

bool H323Capabilities::AreSimultaneous(const H323Capability& first, const H323Capability& second) const
{
    return AreSimultaneous(first.GetCapabilityNumber(), second.GetCapabilityNumber());
}

bool H323Capabilities::AreSimultaneous(unsigned first, unsigned second) const
{
    // Equal numbers count as simultaneous without a look at the descriptors, even if the number is
    // not listed.
    if (first == second)
        return true;
    for (const H323SimultaneousCapabilities* descriptor : set_)
        for (std::size_t i = 0; i < descriptor->Size(); ++i)
            for (std::size_t j = 0; j < descriptor->Size(); ++j)
                if (i != j && (*descriptor)[i]->HasNumber(first) && (*descriptor)[j]->HasNumber(second))
                    return true;
    return false;
}

void H323Capabilities::BuildCapabilitySet(h245::TerminalCapabilitySet& pdu) const
{
    // H.245 allows 1 to 256 numbers in an alternative set and 1 to 256 sets in
    // a descriptor: empty ones are left out, the others keep their numbers.
    std::vector<std::size_t> written;
    for (std::size_t i = 0; i < set_.Size(); ++i)
        if (HasAnyNumber(*set_[i]))
            written.push_back(i);
    // Without a table or a usable descriptor the message is left untouched, with neither optional
    // field included.
    if (table_.Size() == 0 || written.empty())
        return;

    pdu.IncludeOptionalField(CapabilityTableField);
    pdu.capabilityTable.SetSize(table_.Size());
    // The whole table is written, including capabilities that no descriptor lists.
    for (std::size_t i = 0; i < table_.Size(); ++i) {
        auto& entry = static_cast<h245::CapabilityTableEntry&>(pdu.capabilityTable[i]);
        entry.capabilityTableEntryNumber.SetValue(static_cast<int>(table_[i]->GetCapabilityNumber()));
        entry.IncludeOptionalField(EntryCapabilityField);
        table_[i]->OnSendingPDU(entry.capability);
    }

    pdu.IncludeOptionalField(CapabilityDescriptorsField);
    pdu.capabilityDescriptors.SetSize(written.size());
    for (std::size_t d = 0; d < written.size(); ++d) {
        const H323SimultaneousCapabilities& simultaneous = *set_[written[d]];
        auto& descriptor = static_cast<h245::CapabilityDescriptor&>(pdu.capabilityDescriptors[d]);
        // The number comes from the position in set_, not from the position in the message. If
        // descriptors 0 and 2 have content and 1 is empty, the message holds two, numbered 1 and
        // 3.
        descriptor.capabilityDescriptorNumber.SetValue(static_cast<int>(written[d] + 1));
        descriptor.IncludeOptionalField(SimultaneousCapabilitiesField);
        std::size_t sets = 0;
        for (const H323CapabilityList* list : simultaneous) {
            if (list->Size() == 0)
                continue;
            // The array grows by one for each set that has content, so skipped sets leave no gap.
            // HasAnyNumber has made sure that at least one is written. The element is fetched only
            // after the resize, since it does not exist before.
            descriptor.simultaneousCapabilities.SetSize(sets + 1);
            auto& alternative =
                static_cast<h245::AlternativeCapabilitySet&>(descriptor.simultaneousCapabilities[sets++]);
            alternative.SetSize(list->Size());
            for (std::size_t k = 0; k < list->Size(); ++k) {
                const auto number = static_cast<int>((*list)[k]->GetCapabilityNumber());
                static_cast<x691::Integer&>(alternative[k]).SetValue(number);
            }
        }
    }
}

}  // namespace h323
