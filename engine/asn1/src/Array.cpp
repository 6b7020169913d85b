/*
 * Holds a list of owned elements behind the common value interface and leaves their coding to the
 * Stream. New elements come from the derived type's CreateObject, through AddElement; copies come
 * from each element's Clone, so two lists never share an element. Length, comparison and printing
 * walk the list and ask the elements in turn.
 */
#include "x691/Array.h"

#include "x691/Stream.h"

namespace x691 {

Array::Array(unsigned tagNumber, int tagClass) : ASNConstrainedType(tagNumber, tagClass) {}

Array::Array(const Array& other) : ASNConstrainedType(other)
{
    for (const auto& element : other.elements_)
        elements_.emplace_back(element->Clone());
}

Array& Array::operator=(const Array& other)
{
    if (this == &other)
        return *this;
    // The clones are made in a local list first, so an exception from Clone leaves this list as it
    // was.
    std::vector<std::unique_ptr<ASNType>> elements;
    for (const auto& element : other.elements_)
        elements.emplace_back(element->Clone());
    ASNConstrainedType::operator=(other);
    elements_ = std::move(elements);
    return *this;
}

Array::~Array() = default;

// CreateObject is pure virtual here, so nothing that adds elements may run in this class's
// constructor.
ASNType& Array::AddElement()
{
    elements_.push_back(CreateObject());
    return *elements_.back();
}

void Array::SetSize(std::size_t n)
{
    while (elements_.size() < n)
        AddElement();
}

void Array::SetConstraints(int type, int lower, int upper)
{
    ASNConstrainedType::SetConstraints(type, lower, upper);
    if (type != Unconstrained && lowerBound_ > 0)
        SetSize(static_cast<std::size_t>(lowerBound_));
}

ctl::String Array::GetTypeName() const
{
    return "Array";
}

void Array::Print(ctl::String& output) const
{
    static const char kIndent[] = "         ";
    output.Format("%d entries\r\n", static_cast<int>(elements_.size()));
    output += kIndent;
    output += "{\r\n";
    ctl::String label;
    ctl::String text;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        label.Format("[%d] = ", static_cast<int>(i));
        // Some Print methods append, such as BitString's, so the text of the previous element has
        // to go first.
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

std::uint32_t Array::GetDataLength() const
{
    std::uint32_t length = 0;
    for (const auto& element : elements_)
        length += element->GetObjectLength();
    return length;
}

// The first unequal pair decides: 1,3 sorts after 1,2,3, whereas 1,2 sorts before it.
int Array::Compare(const ASNType& other) const
{
    const auto* that = dynamic_cast<const Array*>(&other);
    if (!that)
        return CompareKinds(other);
    const std::size_t common = std::min(elements_.size(), that->elements_.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int order = elements_[i]->Compare(*that->elements_[i]);
        if (order != 0)
            return order;
    }
    if (elements_.size() == that->elements_.size())
        return 0;
    return elements_.size() < that->elements_.size() ? -1 : 1;
}

bool Array::Decode(Stream& stream)
{
    // The level is left again whether or not DecodeArray succeeds, but not when it could not be
    // entered.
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
