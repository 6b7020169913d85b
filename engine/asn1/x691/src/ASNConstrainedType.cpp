/*
 * Codes the size of constrained values under the packed rules: an extension bit if the constraint
 * is extensible, then a length whose form follows from the bounds. The prefix methods handle the
 * bit and pick the SizeForm. A Fixed or Bounded size is then complete, while for Unbounded the
 * caller still has to code the length, as the two ConstrainedLength methods do.
 */
#include "x691/ASNConstrainedType.h"

#include "x691/PERStream.h"

namespace x691 {

// Bounds 5 to 5 give Fixed, 1 to 20 Bounded and 0 to 70000 Unbounded. The unsigned cast turns a
// negative upper bound into a huge one, so it ends up Unbounded too.
SizeForm ASNConstrainedType::RootSizeForm() const
{
    if (constraintType_ == Unconstrained || constraintType_ == PartiallyConstrained ||
        static_cast<std::uint32_t>(upperBound_) >= 65536)
        return SizeForm::Unbounded;
    return lowerBound_ == upperBound_ ? SizeForm::Fixed : SizeForm::Bounded;
}

bool ASNConstrainedType::EncodeExtensionBit(PERStream& stream, std::uint32_t n) const
{
    if (!extensible_)
        return false;
    // With bounds 1 to 4, a length of 6 writes a 1 bit and returns true; a length of 3 writes a 0
    // bit and returns false.
    const bool outside = !InBounds(n);
    stream.WriteBit(outside);
    return outside;
}

bool ASNConstrainedType::SizeAllowed(std::uint32_t length, bool extended) const
{
    if (extended || constraintType_ == Unconstrained)
        return true;
    if (length < SizeLowerBound())
        return false;
    return constraintType_ == PartiallyConstrained || length <= static_cast<std::uint32_t>(upperBound_);
}

bool ASNConstrainedType::EncodeSizePrefix(PERStream& stream, std::uint32_t length, SizeForm* form) const
{
    // A length outside a root without extension marker has no encoding.
    if (!extensible_ && !SizeAllowed(length, false)) {
        stream.MarkFailed();
        return false;
    }
    if (EncodeExtensionBit(stream, length)) {
        *form = SizeForm::Unbounded;
        return true;
    }
    *form = RootSizeForm();
    if (*form == SizeForm::Bounded)
        stream.EncodeLength(length, lowerBound_, upperBound_);
    return true;
}

bool ASNConstrainedType::DecodeSizePrefix(PERStream& stream, std::uint32_t* length, SizeForm* form,
                                          bool* extended) const
{
    *extended = false;
    if (extensible_) {
        if (stream.AvailableBits() == 0)
            return false;
        *extended = stream.ReadBit();
    }
    *form = *extended ? SizeForm::Unbounded : RootSizeForm();
    switch (*form) {
    case SizeForm::Fixed:
        *length = static_cast<std::uint32_t>(lowerBound_);
        return true;
    case SizeForm::Bounded:
        return stream.DecodeLength(lowerBound_, upperBound_, length) == 0;
    // *length is not set here: the caller must read it from the stream first.
    case SizeForm::Unbounded:
        return true;
    }
    return false;
}

int ASNConstrainedType::DecodeConstrainedLength(PERStream& stream, std::uint32_t* length) const
{
    SizeForm form;
    bool extended;
    if (!DecodeSizePrefix(stream, length, &form, &extended))
        return -1;
    if (form != SizeForm::Unbounded)
        return 0;
    std::uint32_t n = 0;
    // After a set extension bit SizeAllowed accepts a length outside the root bounds.
    if (stream.DecodeLength(0, PERStream::kNoUpperBound, &n) != 0 || !SizeAllowed(n, extended))
        return -1;
    *length = n;
    return 0;
}

void ASNConstrainedType::EncodeConstrainedLength(PERStream& stream, std::uint32_t length) const
{
    SizeForm form;
    if (EncodeSizePrefix(stream, length, &form) && form == SizeForm::Unbounded)
        stream.EncodeLength(length, 0, PERStream::kNoUpperBound);
}

}  // namespace x691
