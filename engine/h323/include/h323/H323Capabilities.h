#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "ctl/String.h"
#include "ctl/Vector.h"
#include "h323/H323Capability.h"

namespace h245 {
class Capability;
class DataType;
class TerminalCapabilitySet;
}
namespace x691 {
class Choice;
}

namespace h323 {

// One alternative capability set: capabilities of which one at a time may be
// used. It keeps every capability it lists alive, so a set that two tables
// share stays valid when the table whose capabilities it lists is gone.
class H323CapabilityList : public ctl::Vector<H323Capability*> {
public:
    void Append(H323Capability* capability);
    // Takes out the first entry carrying that number; true when there was one.
    bool RemoveNumber(unsigned number);
    // Takes out the first entry that is this very capability.
    bool Remove(const H323Capability* capability);
    bool HasNumber(unsigned number) const;
    void RemoveAll();

private:
    std::vector<std::shared_ptr<H323Capability>> held_;
};

// A vector of pointers to elements that it makes itself and keeps alive
// through Holder (unique_ptr: owned alone; shared_ptr: shared by copies).
template <typename T, typename Holder>
class H323HeldVector : public ctl::Vector<T*> {
public:
    // Appends new empty elements until there are at least `count`; never shrinks.
    void EnsureSize(std::size_t count)
    {
        while (this->items_.size() < count) {
            held_.push_back(Holder(new T()));
            this->items_.push_back(held_.back().get());
        }
    }

    void RemoveAt(std::size_t index)
    {
        const T* removed = this->items_.at(index);
        this->items_.erase(this->items_.begin() + static_cast<std::ptrdiff_t>(index));
        std::erase_if(held_, [removed](const Holder& element) { return element.get() == removed; });
    }

    void RemoveAll()
    {
        this->items_.clear();
        held_.clear();
    }

private:
    std::vector<Holder> held_;
};

// One capability descriptor: alternative sets that may all run at the same
// time. It owns its sets.
class H323SimultaneousCapabilities
    : public H323HeldVector<H323CapabilityList, std::unique_ptr<H323CapabilityList>> {};

// All descriptors of a table. Descriptors are shared: a copy of the set holds
// the same descriptor objects, which live while any set holds them.
class H323CapabilitiesSet
    : public H323HeldVector<H323SimultaneousCapabilities, std::shared_ptr<H323SimultaneousCapabilities>> {};

// The capabilities of one side of a call, numbered, with the descriptors that
// say which of them can run at once.
//
// A table owns what it adds or copies: Add and SetCapability take a heap
// capability (one that shared_ptr owns already is shared instead), and
// RemoveAll, Remove and the destructor let go of it.
class H323Capabilities {
public:
    // A position that asks SetCapability for a new descriptor or alternative set.
    static constexpr unsigned AppendPosition = 0x7FFFFFFF;

    H323Capabilities() = default;
    // The peer's table from its capability set: a copy of each local
    // capability that an entry matches, under the peer's number and adapted
    // to the entry, and the peer's descriptors over those copies.
    H323Capabilities(const H323Capabilities& local, const h245::TerminalCapabilitySet& pdu);
    H323Capabilities(const H323Capabilities&) = delete;
    H323Capabilities& operator=(const H323Capabilities&) = delete;
    ~H323Capabilities();

    // Enters the capability once, with the lowest free number.
    void Add(H323Capability* capability);
    // Adds the capability and appends it to one alternative set of one
    // descriptor (AppendPosition in either: a new one at the end). Returns the
    // descriptor position when a new descriptor was made, else the
    // alternative position.
    unsigned SetCapability(unsigned descriptorNum, unsigned simultaneousNum, H323Capability* capability);
    // Adds a copy numbered from the original's number up; returns the copy.
    H323Capability* Copy(const H323Capability& capability);
    // Copies in the other's capabilities of kinds this table lacks and takes
    // the other's descriptors; true when this table is not empty afterwards.
    bool Merge(const H323Capabilities& other);

    H323Capability* FindCapability(const ctl::String& name) const;
    // The first capability of the same main type and subtype.
    H323Capability* FindCapability(const H323Capability& capability) const;
    H323Capability* FindCapability(const h245::Capability& capability) const;
    H323Capability* FindCapability(const h245::DataType& dataType) const;
    // subType -1 matches any subtype.
    H323Capability* FindCapability(H323Capability::MainTypes mainType, int subType) const;

    std::size_t GetSize() const { return table_.Size(); }
    H323Capability* GetAt(std::size_t position) const;
    const H323CapabilitiesSet& GetSet() const { return set_; }

    // Empties the table and drops every descriptor.
    void RemoveAll();
    // Takes the capability out of every alternative set (dropping sets and
    // descriptors that become empty) and out of the table.
    void Remove(H323Capability* capability);

    bool IsListed(const H323Capability& capability) const;
    bool IsListed(unsigned number) const;
    // The same number, or both listed in different alternative sets of one
    // descriptor.
    bool AreSimultaneous(const H323Capability& first, const H323Capability& second) const;
    bool AreSimultaneous(unsigned first, unsigned second) const;

    // Writes capabilityTable and capabilityDescriptors into a set whose
    // sequence number and protocol are written already.
    void BuildCapabilitySet(h245::TerminalCapabilitySet& pdu) const;

private:
    unsigned FreeNumber(unsigned wished) const;
    void Append(std::shared_ptr<H323Capability> capability);
    H323Capability* FirstWithNumber(unsigned number) const;
    // A search by the nested choice of a capability or data type.
    H323Capability* FindByChoice(H323Capability::MainTypes mainType, const x691::Choice* choice) const;

    H323CapabilityList table_;
    H323CapabilitiesSet set_;
};

}  // namespace h323
