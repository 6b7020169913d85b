#pragma once

#include <cstdint>
#include <memory>

#include "x691/ASNType.h"
#include "x691/BuildNamesMap.h"

namespace x691 {

class PERStream;

// CHOICE. The tag number of the base holds the index of the selected
// alternative; the alternative's value is the alternative object, which the
// choice owns. Indices from the number of root alternatives on are extension
// alternatives. In BER the alternatives are numbered by their tag numbers.
//
// Generated types implement CreateObject: it makes the object of the
// alternative that the index selects (SetObject) and answers false for an
// index it does not know.
class Choice : public ASNType {
public:
    // names is a names text of this object's own (may be null).
    Choice(unsigned tagNumber, int tagClass, bool extensible, std::uint32_t rootCount = 0,
           const char* names = nullptr);
    // names is the type's table, shared by all its objects.
    Choice(unsigned tagNumber, int tagClass, bool extensible, std::uint32_t rootCount, NamesTable names)
        : ASNType(tagNumber, tagClass, extensible), rootCount_(rootCount), names_(names)
    {
    }
    Choice(const Choice& other);
    // Takes the other's selection and a copy of its object; names the other
    // has are added to this one's table, names this one has stay.
    Choice& operator=(const Choice& other);
    ~Choice() override = default;

    // Selects the alternative with that index: deletes the present object and
    // makes the new one (CreateObject), which gets the same tag unless it is a
    // CHOICE itself.
    void SetTag(unsigned tagNumber, int tagClass) override;
    virtual bool CreateObject() = 0;
    virtual bool DecodePER(PERStream& stream);
    virtual void EncodePER(PERStream& stream);

    // The selected index and its name, or "No Tag Name <index>".
    unsigned GetIndex() const { return tagNumber_; }
    ctl::String GetTagName() const;
    ASNType* GetObject() const { return object_.get(); }
    std::uint32_t GetRootCount() const { return rootCount_; }
    const NamesMap& GetNames() const { return names_.Map(); }
    // True when the object holds the octets of an extension alternative that
    // the type does not know; they are written back unchanged.
    bool IsUnknownAlternative() const { return unknown_; }

    void Print(ctl::String& output) const override;
    std::uint32_t GetDataLength() const override;
    bool IsPrimitive() const override;
    // Equal when neither has an object and the indices agree; a choice without
    // object comes first; then by index, then by the objects.
    int Compare(const ASNType& other) const override;
    bool Decode(Stream& stream) override;
    void Encode(Stream& stream) override;
    ctl::String GetTypeName() const override;

protected:
    void SetObject(std::unique_ptr<ASNType> object);
    void SetRootCount(std::uint32_t rootCount) { rootCount_ = rootCount; }

private:
    friend class BERStream;

    std::uint32_t rootCount_;
    std::unique_ptr<ASNType> object_;
    Names names_;
    bool unknown_ = false;
};

}  // namespace x691
