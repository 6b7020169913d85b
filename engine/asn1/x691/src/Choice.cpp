#include "x691/Choice.h"

#include "x691/Null.h"
#include "x691/OctetString.h"
#include "x691/PERStream.h"

namespace x691 {

namespace {

// Whether the choice lacks the value its selected alternative needs: an
// extension alternative always needs one, a root alternative that the type
// knows needs one unless it is NULL (whose encoding is empty, so that the
// index alone is its encoding). An index the type does not know has no value
// to need. Asked only of a choice without an object: a copy makes the
// alternative's object to look at, this one stays as it is.
bool LacksItsValue(const Choice& choice)
{
    if (choice.GetObject())
        return false;
    if (choice.GetIndex() >= choice.GetRootCount())
        return true;
    std::unique_ptr<ASNType> copy(choice.Clone());
    auto* probe = dynamic_cast<Choice*>(copy.get());
    return probe && probe->CreateObject() && probe->GetObject() && !dynamic_cast<Null*>(probe->GetObject());
}

}  // namespace

Choice::Choice(unsigned tagNumber, int tagClass, bool extensible, std::uint32_t rootCount, const char* names)
    : ASNType(tagNumber, tagClass, extensible), rootCount_(rootCount), names_(names)
{
}

Choice::Choice(const Choice& other)
    : ASNType(other), rootCount_(other.rootCount_), object_(other.object_ ? other.object_->Clone() : nullptr),
      names_(other.names_), unknown_(other.unknown_)
{
}

Choice& Choice::operator=(const Choice& other)
{
    if (this == &other)
        return *this;
    std::unique_ptr<ASNType> object(other.object_ ? other.object_->Clone() : nullptr);
    ASNType::operator=(other);
    rootCount_ = other.rootCount_;
    names_.Merge(other.names_.Map());
    object_ = std::move(object);
    unknown_ = other.unknown_;
    return *this;
}

void Choice::SetObject(std::unique_ptr<ASNType> object)
{
    object_ = std::move(object);
    unknown_ = false;
}

void Choice::SetTag(unsigned tagNumber, int tagClass)
{
    ASNType::SetTag(tagNumber, tagClass);
    SetObject(nullptr);
    // The new alternative carries the tag (BER numbers alternatives by their
    // tags). A CHOICE alternative is left to select for itself: passing the
    // index on would make a CHOICE that contains itself select without end.
    if (CreateObject() && object_ && !dynamic_cast<Choice*>(object_.get()))
        object_->SetTag(tagNumber, tagClass);
}

ctl::String Choice::GetTagName() const
{
    ctl::String name;
    if (!names_.Map().Find(tagNumber_, name))
        name.Format("No Tag Name <%u>", tagNumber_);
    return name;
}

// CHOICE in PER, X.691 clause 23: a root index as a constrained whole number
// (none for a single root alternative), an extension alternative as the
// normally small number of its index among the additions and its value as
// an open type.
bool Choice::DecodePER(PERStream& stream)
{
    SetObject(nullptr);
    if (!stream.CountObject())
        return false;
    bool extension = false;
    if (extensible_) {
        if (stream.AvailableBits() == 0)
            return false;
        extension = stream.ReadBit();
    }
    if (extension) {
        std::uint32_t addition = 0;
        if (!stream.DecodeSmallNumber(&addition) || addition > UINT32_MAX - rootCount_)
            return false;
        tagNumber_ = rootCount_ + addition;
        ctl::MemoryBuffer contents;
        if (!stream.DecodeOctetRun(contents))
            return false;
        if (CreateObject() && object_) {
            PERStream inner(contents, stream.IsAligned());
            inner.ShareLimits(stream);
            return object_->Decode(inner);
        }
        // An alternative this type does not know: keep its octets. An open
        // type always has at least one octet.
        if (contents.size == 0)
            return false;
        auto kept = std::make_unique<OctetString>();
        kept->SetValue(contents);
        object_ = std::move(kept);
        unknown_ = true;
        return true;
    }
    if (rootCount_ == 0)
        return false;
    std::uint32_t index = 0;
    if (rootCount_ > 1 && stream.DecodeConstrainedNumber(0, static_cast<int>(rootCount_ - 1), &index) != 0)
        return false;
    tagNumber_ = index;
    if (!CreateObject() || !object_)
        return true;
    return object_->Decode(stream);
}

void Choice::EncodePER(PERStream& stream)
{
    const bool extension = tagNumber_ >= rootCount_;
    // An index past the root of a type without extension marker, or an
    // alternative without the value it needs (a fresh choice that nobody
    // selected and filled), has no encoding.
    if ((extension && !extensible_) || LacksItsValue(*this)) {
        stream.MarkFailed();
        return;
    }
    if (extensible_)
        stream.WriteBit(extension);
    if (extension) {
        stream.EncodeSmallNumber(tagNumber_ - rootCount_);
        if (unknown_)
            stream.EncodeOctetRun(static_cast<const OctetString&>(*object_).GetValue());
        else
            stream.EncodeOpenType(object_.get());
        return;
    }
    if (rootCount_ > 1)
        stream.EncodeConstrainedNumber(tagNumber_, 0, static_cast<int>(rootCount_ - 1));
    if (object_)
        object_->Encode(stream);
}

ctl::String Choice::GetTypeName() const
{
    return "Choice";
}

void Choice::Print(ctl::String& output) const
{
    output = GetTagName();
    if (!object_) {
        output += " (NULL)";
        return;
    }
    ctl::String text;
    object_->Print(text);
    output += " ";
    output += text;
}

std::uint32_t Choice::GetDataLength() const
{
    return object_ ? object_->GetDataLength() : 0;
}

bool Choice::IsPrimitive() const
{
    return object_ ? object_->IsPrimitive() : false;
}

int Choice::Compare(const ASNType& other) const
{
    const auto* that = dynamic_cast<const Choice*>(&other);
    if (!that)
        return CompareKinds(other);
    if (!object_ || !that->object_) {
        if (object_)
            return 1;
        if (that->object_)
            return -1;
    }
    if (tagNumber_ != that->tagNumber_)
        return tagNumber_ < that->tagNumber_ ? -1 : 1;
    return object_ ? object_->Compare(*that->object_) : 0;
}

bool Choice::Decode(Stream& stream)
{
    if (!stream.EnterNesting())
        return false;
    const bool ok = stream.DecodeChoice(*this);
    stream.LeaveNesting();
    return ok;
}

void Choice::Encode(Stream& stream)
{
    stream.EncodeChoice(*this);
}

}  // namespace x691
