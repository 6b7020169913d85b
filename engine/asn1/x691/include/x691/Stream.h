#pragma once

#include <cstdint>

#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"

namespace x691 {

class ASNType;
class Null;
class Boolean;
class Integer;
class Enumeration;
class Real;
class ObjectId;
class BitString;
class OctetString;
class ConstrainedString;
class BMPString;
class Choice;
class Array;
class Sequence;

// A coding stream: the octet buffer of one encoding or decoding plus the place
// of the next bit. Values call the operation of their kind (double dispatch);
// PERStream and BERStream implement them.
//
// Decoders return false on failure and never read past the buffer. Encoders
// report nothing, but an encoder that is handed a value outside its constraint
// refuses it: it writes nothing for it and marks the stream failed, which the
// caller checks after the encoding (Failed).
class Stream : public ctl::MemoryBuffer {
public:
    Stream() = default;
    // A stream over a copy of the given octets, for decoding.
    explicit Stream(const ctl::MemoryBuffer& source);
    // A stream over the octets, taken over without a copy.
    explicit Stream(ctl::MemoryBuffer&& source);
    Stream(const void* octets, std::uint32_t length);
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() override = default;

    virtual bool DecodeNull(Null& value) = 0;
    virtual void EncodeNull(Null& value) = 0;
    virtual bool DecodeBoolean(Boolean& value) = 0;
    virtual void EncodeBoolean(Boolean& value) = 0;
    virtual bool DecodeInteger(Integer& value) = 0;
    virtual void EncodeInteger(Integer& value) = 0;
    virtual bool DecodeEnumeration(Enumeration& value) = 0;
    virtual void EncodeEnumeration(Enumeration& value) = 0;
    virtual bool DecodeReal(Real& value) = 0;
    virtual void EncodeReal(Real& value) = 0;
    virtual bool DecodeObjectId(ObjectId& value) = 0;
    virtual void EncodeObjectId(ObjectId& value) = 0;
    virtual bool DecodeBitString(BitString& value) = 0;
    virtual void EncodeBitString(BitString& value) = 0;
    virtual bool DecodeOctetString(OctetString& value) = 0;
    virtual void EncodeOctetString(OctetString& value) = 0;
    virtual bool DecodeConstrainedString(ConstrainedString& value) = 0;
    virtual void EncodeConstrainedString(ConstrainedString& value) = 0;
    virtual bool DecodeBMPString(BMPString& value) = 0;
    virtual void EncodeBMPString(BMPString& value) = 0;
    virtual bool DecodeChoice(Choice& value) = 0;
    virtual void EncodeChoice(Choice& value) = 0;
    virtual bool DecodeArray(Array& value) = 0;
    virtual void EncodeArray(Array& value) = 0;
    virtual bool DecodeSequencePreamble(Sequence& value) = 0;
    virtual void EncodeSequencePreamble(Sequence& value) = 0;
    // One extension addition that the sequence knows, by its presence number.
    virtual bool DecodeKnownExtension(Sequence& value, int number, ASNType& field) = 0;
    virtual void EncodeKnownExtension(Sequence& value, int number, ASNType& field) = 0;
    virtual bool DecodeUnknownExtensions(Sequence& value) = 0;
    virtual void EncodeUnknownExtensions(Sequence& value) = 0;

    // One octet at the position, or 0 at the end. Does not step past a partly
    // read octet first.
    std::uint8_t ReadOctet();
    // Steps to the next octet boundary and appends one octet.
    void WriteOctet(std::uint8_t octet);
    // Steps to the next octet boundary and replaces the buffer's contents with up
    // to n octets; returns how many were copied (0 leaves the buffer unchanged).
    std::uint32_t ReadOctets(ctl::MemoryBuffer& buffer, std::uint32_t n);
    // Steps to the next octet boundary and writes n octets there.
    void WriteOctets(const void* octets, std::uint32_t n);
    // Ends an encoding: the buffer then holds exactly its octets, and the
    // position is -1. A second call changes nothing.
    void CompleteEncoding();
    // Replaces the text with the size, the position and a hex dump of the buffer.
    void PrintTrace(ctl::String& output) const;

    int GetPosition() const { return position_; }
    int GetBitsLeft() const { return bitsLeft_; }
    // Moves to an octet (for open types and BER lengths); bits left becomes 8.
    void SetPosition(int position);

    // True for the packed encoding rules, where a SEQUENCE's extension
    // additions are announced by its extension bit and map.
    bool IsPacked() const { return packed_; }

    // True once an encoder refused a value that breaks its constraint.
    bool Failed() const { return failed_; }
    void MarkFailed() { failed_ = true; }

    // Guards of one decoding against hostile input, shared with the streams
    // that decode the open types inside it. Constructed values enter a level
    // when they start decoding and leave it when they are done; a failed decode
    // may leave levels open, which is harmless as the decoding ends there.
    static constexpr int kMaxNesting = 100;
    // Elements of SEQUENCE OF values that were decoded from no input at all
    // (NULL elements and the like) are counted, so that a few octets cannot
    // make the decoder build millions of objects.
    static constexpr std::uint32_t kMaxEmptyElements = 65536;
    // Objects that one decoding makes (elements of SEQUENCE OF values, CHOICE
    // alternatives, kept extension additions) are counted too: no input of a
    // message's size holds more, and each may carry many members.
    static constexpr std::uint32_t kMaxObjects = 1u << 20;
    bool EnterNesting() { return ++limits_->depth <= kMaxNesting; }
    bool CountObject() { return ++limits_->objects <= kMaxObjects; }
    void LeaveNesting()
    {
        if (limits_->depth > 0)
            --limits_->depth;
    }
    bool CountEmptyElement() { return ++limits_->emptyElements <= kMaxEmptyElements; }
    // Makes this stream (an inner one) count against the limits of the outer one,
    // which must outlive it.
    void ShareLimits(Stream& outer) { limits_ = outer.limits_; }

protected:
    // Octets from the position to the end of the buffer (0 when past it).
    std::uint32_t OctetsLeft() const
    {
        if (position_ < 0 || static_cast<std::uint32_t>(position_) >= size)
            return 0;
        return size - static_cast<std::uint32_t>(position_);
    }
    // Grows the buffer, zero-filled, to at least n octets.
    void GrowTo(std::uint64_t n)
    {
        if (n <= size)
            return;
        // An encoding grows by an octet or two per field: within the
        // capacity the new octets are cleared in place.
        if (n <= capacity && n - size <= 8) {
            while (size < n)
                data[size++] = 0;
            return;
        }
        Grow(n);
    }
    // Steps to the next octet boundary when a partly used octet is open.
    void StepToOctetBoundary()
    {
        if (bitsLeft_ != 8) {
            ++position_;
            bitsLeft_ = 8;
        }
    }

    int position_ = 0;  // octet that the next read or write touches
    int bitsLeft_ = 8;  // unused bits of that octet, 8 on an octet boundary
    bool failed_ = false;
    bool packed_ = false;

private:
    void Grow(std::uint64_t n);

    struct Limits {
        int depth = 0;
        std::uint32_t emptyElements = 0;
        std::uint32_t objects = 0;
    };
    Limits ownLimits_;
    Limits* limits_ = &ownLimits_;
};

}  // namespace x691
