#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "x691/Stream.h"

namespace x691 {

// The basic encoding rules of X.690 with definite lengths: every value is an
// identifier, a length and its contents. A CHOICE writes only its
// alternative's encoding; SEQUENCE, SET and SEQUENCE OF are constructed.
// Members of a SEQUENCE that its type does not declare are read into values
// made by CreateObjectForTag and written back as they were read.
//
// Reading refuses indefinite lengths, lengths of more than four octets, and
// any length that runs past the data or past the value that contains it.
// Writing puts the true length of every constructed value in its header.
class BERStream : public Stream {
public:
    BERStream() = default;
    explicit BERStream(const ctl::MemoryBuffer& source) : Stream(source) {}
    BERStream(const void* octets, std::uint32_t length) : Stream(octets, length) {}

    bool DecodeNull(Null& value) override;
    void EncodeNull(Null& value) override;
    bool DecodeBoolean(Boolean& value) override;
    void EncodeBoolean(Boolean& value) override;
    bool DecodeInteger(Integer& value) override;
    void EncodeInteger(Integer& value) override;
    bool DecodeEnumeration(Enumeration& value) override;
    void EncodeEnumeration(Enumeration& value) override;
    bool DecodeReal(Real& value) override;
    void EncodeReal(Real& value) override;
    bool DecodeObjectId(ObjectId& value) override;
    void EncodeObjectId(ObjectId& value) override;
    bool DecodeBitString(BitString& value) override;
    void EncodeBitString(BitString& value) override;
    bool DecodeOctetString(OctetString& value) override;
    void EncodeOctetString(OctetString& value) override;
    bool DecodeConstrainedString(ConstrainedString& value) override;
    void EncodeConstrainedString(ConstrainedString& value) override;
    bool DecodeBMPString(BMPString& value) override;
    void EncodeBMPString(BMPString& value) override;
    bool DecodeChoice(Choice& value) override;
    void EncodeChoice(Choice& value) override;
    bool DecodeArray(Array& value) override;
    void EncodeArray(Array& value) override;
    bool DecodeSequencePreamble(Sequence& value) override;
    void EncodeSequencePreamble(Sequence& value) override;
    bool DecodeKnownExtension(Sequence& value, int number, ASNType& field) override;
    void EncodeKnownExtension(Sequence& value, int number, ASNType& field) override;
    bool DecodeUnknownExtensions(Sequence& value) override;
    void EncodeUnknownExtensions(Sequence& value) override;

    // Reads an identifier and a length. False when the data (or the value
    // being read) end first, or for a length this stream refuses.
    bool DecodeHeader(unsigned* tagNumber, int* tagClass, bool* primitive, std::uint32_t* length);
    // Reads a header and puts the position back.
    bool PeekHeader(unsigned* tagNumber, int* tagClass, bool* primitive);
    // Reads a header and accepts it when its tag number and class are the
    // value's; otherwise the position stays where it was.
    bool CheckHeader(const ASNType& value, std::uint32_t* length);
    // Writes the value's identifier and, as length, its GetDataLength.
    void EncodeHeader(const ASNType& value);
    // A new value for a tag met in the data, owned by the caller; never none.
    std::unique_ptr<ASNType> CreateObjectForTag(unsigned tagNumber, int tagClass, bool primitive) const;

    // Octets of an identifier with that tag number, and of a length field.
    static std::uint32_t IdentifierOctets(unsigned tagNumber);
    static std::uint32_t LengthOctets(std::uint32_t length);

private:
    // Octets that may still be read: up to the end of the innermost
    // constructed value being read, or of the data.
    std::uint32_t Remaining() const;
    bool NextOctet(std::uint8_t* octet);
    // Reads the header and exactly its contents.
    bool ReadPrimitive(const ASNType& value, ctl::MemoryBuffer& contents);
    void WritePrimitive(const ASNType& value, const void* contents, std::uint32_t length);
    void WriteIdentifier(const ASNType& value, bool primitive);
    void WriteLength(std::uint32_t length);
    // Constructed values while they are written: the header goes first with
    // the length GetDataLength promises, and is corrected at the end when the
    // contents came out otherwise.
    void BeginConstructed(const ASNType& value);
    void EndConstructed();
    // Constructed values while they are read: where their contents end.
    void EnterContents(std::uint32_t length) { ends_.push_back(static_cast<std::uint32_t>(position_) + length); }
    void LeaveContents();
    bool InsideContents() const { return Remaining() > 0; }

    struct OpenValue {
        std::uint32_t lengthAt;    // first octet of the length field
        std::uint32_t contentsAt;  // first octet of the contents
    };
    std::vector<OpenValue> open_;
    std::vector<std::uint32_t> ends_;
};

}  // namespace x691
