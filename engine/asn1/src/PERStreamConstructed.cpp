// PER coding of the constructed kinds and the character strings. Their value
// classes are not part of the codec yet: decoding them fails and encoding them
// writes nothing and marks the stream failed.
#include "x691/PERStream.h"

namespace x691 {

bool PERStream::DecodeConstrainedString(ConstrainedString&)
{
    return false;
}

void PERStream::EncodeConstrainedString(ConstrainedString&)
{
    MarkFailed();
}

bool PERStream::DecodeBMPString(BMPString&)
{
    return false;
}

void PERStream::EncodeBMPString(BMPString&)
{
    MarkFailed();
}

bool PERStream::DecodeChoice(Choice&)
{
    return false;
}

void PERStream::EncodeChoice(Choice&)
{
    MarkFailed();
}

bool PERStream::DecodeArray(Array&)
{
    return false;
}

void PERStream::EncodeArray(Array&)
{
    MarkFailed();
}

bool PERStream::DecodeSequencePreamble(Sequence&)
{
    return false;
}

void PERStream::EncodeSequencePreamble(Sequence&)
{
    MarkFailed();
}

bool PERStream::DecodeKnownExtension(Sequence&, int, ASNType&)
{
    return false;
}

void PERStream::EncodeKnownExtension(Sequence&, int, ASNType&)
{
    MarkFailed();
}

bool PERStream::DecodeUnknownExtensions(Sequence&)
{
    return false;
}

void PERStream::EncodeUnknownExtensions(Sequence&)
{
    MarkFailed();
}

}  // namespace x691
