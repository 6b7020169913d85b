/*
 * Holds the elements of a SEQUENCE OF as owned objects made by CreateObject, and leaves their
 * coding to the stream. Elements that a size constraint demands are at first only counted in
 * pending_ and made later; the methods that print, measure, compare or extend the list call
 * Realize before they touch it.
 */
#include "x691/Array.h"

#include "CompareLists.h"
#include "x691/Stream.h"

namespace x691 {

Array::Array(const Array& other) : ASNConstrainedType(other), pending_(other.pending_)
{
    // Elements not yet made stay to be made: they are fresh elements alike.
    for (const auto& element : other.elements_)
        elements_.emplace_back(element->Clone());
}

Array& Array::operator=(const Array& other)
{
    if (this == &other)
        return *this;
    // All clones are made before this array changes, so an exception while cloning leaves it as it
    // was.
    OwnedList elements;
    for (const auto& element : other.elements_)
        elements.emplace_back(element->Clone());
    ASNConstrainedType::operator=(other);
    elements_ = std::move(elements);
    pending_ = other.pending_;
    return *this;
}

void Array::MakePending() const
{
    // The count is taken and cleared before the loop; when CreateObject returns null, the
    // remaining elements are dropped and not tried again.
    const std::uint32_t count = pending_;
    pending_ = 0;
    elements_.reserve(elements_.size() + count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto element = CreateObject();
        if (!element)
            return;
        elements_.push_back(std::move(element));
    }
}

ASNType* Array::AddElement()
{
    Realize();
    auto element = CreateObject();
    if (!element)
        return nullptr;
    elements_.push_back(std::move(element));
    return elements_.back();
}

// Only grows the list: a smaller n removes nothing, and a null from CreateObject ends the loop
// short of n.
void Array::SetSize(std::size_t n)
{
    Realize();
    if (n > elements_.size())
        elements_.reserve(n);
    while (elements_.size() < n && AddElement())
        continue;
}

void Array::SetConstraints(int type, int lower, int upper)
{
    ASNConstrainedType::SetConstraints(type, lower, upper);
    // Pending elements count as present, so a repeated call adds nothing: with a lower bound of 4
    // and one element, three become pending, and the next call finds 4.
    const std::size_t size = elements_.size() + pending_;
    if (type != Unconstrained && lowerBound_ > 0 && size < static_cast<std::size_t>(lowerBound_))
        pending_ += static_cast<std::uint32_t>(static_cast<std::size_t>(lowerBound_) - size);
}

ctl::String Array::GetTypeName() const
{
    return "Array";
}

void Array::Print(ctl::String& output) const
{
    static const char kIndent[] = "         ";
    Realize();
    output.Format("%d entries\r\n", static_cast<int>(elements_.size()));
    output += kIndent;
    output += "{\r\n";
    ctl::String label;
    ctl::String text;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        label.Format("[%d] = ", static_cast<int>(i));
        text = "";
        elements_[i]->Print(text);
        output += kIndent;
        output += label;
        output += text;
        output += "\r\n";
    }
    output += kIndent;
    output += "}\r\n";
}

// Each element counts with its own identifier and length octets, since together they form the
// contents of the BER element.
std::uint32_t Array::GetDataLength() const
{
    Realize();
    std::uint32_t length = 0;
    for (const auto& element : elements_)
        length += element->GetObjectLength();
    return length;
}

int Array::Compare(const ASNType& other) const
{
    const auto* that = dynamic_cast<const Array*>(&other);
    if (!that)
        return CompareKinds(other);
    Realize();
    that->Realize();
    return CompareLists(elements_, that->elements_);
}

bool Array::Decode(Stream& stream)
{
    if (!stream.EnterNesting())
        return false;
    const bool ok = stream.DecodeArray(*this);
    stream.LeaveNesting();
    return ok;
}

void Array::Encode(Stream& stream)
{
    stream.EncodeArray(*this);
}

}  // namespace x691
