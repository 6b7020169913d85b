/*
 * Translates an H.263 video offer to and from its H.245 form. Sending writes the picture
 * intervals, the bit rate and the option flags into a video capability; receiving lowers the bit
 * rate and clears flags in place, down to what both ends support. An interval of 0 means that the
 * picture size is not offered, in the message as well as in the name.
 */
#include "h323/H263Capability.h"

#include "h245/H263VideoCapability.h"
#include "h245/VideoCapability.h"

namespace h323 {

namespace {

// Presence numbers of the picture intervals in H263VideoCapability.
constexpr unsigned SqcifField = 0;
constexpr unsigned QcifField = 1;
constexpr unsigned CifField = 2;

// Presence bit and value are set together; with an interval of 0 neither is touched.
void IncludeInterval(h245::H263VideoCapability& h263, unsigned field, x691::Integer& value, unsigned interval)
{
    if (interval == 0)
        return;
    h263.IncludeOptionalField(field);
    value.SetValue(static_cast<int>(interval));
}

// A flag that this side offers stays only when the peer offers it too.
void Narrow(bool& flag, const x691::Boolean& peer)
{
    if (flag)
        flag = peer.GetValue();
}

}  // namespace

H263Capability::H263Capability(unsigned sqcifMPI, unsigned qcifMPI, unsigned cifMPI, unsigned maxBitRate)
    : qcifMPI(qcifMPI), cifMPI(cifMPI), sqcifMPI(sqcifMPI), maxBitRate(maxBitRate)
{
}

ctl::String H263Capability::GetCapabilityName() const
{
    // The first interval that is not 0 decides, so SQCIF 1 with QCIF 2 gives "H.263-(S)QCIF".
    if (sqcifMPI != 0)
        return "H.263-(S)QCIF";
    if (qcifMPI != 0)
        return "H.263-QCIF";
    if (cifMPI != 0)
        return "H.263-CIF";
    return "H.263";
}

std::unique_ptr<H323Capability> H263Capability::Clone() const
{
    return std::unique_ptr<H323Capability>(new H263Capability(*this));
}

bool H263Capability::OnSendingPDU(h245::VideoCapability& video) const
{
    // The tag has to come first: it selects the alternative that the next line dereferences
    // without a null check.
    video.SetTag(SubType, x691::DefaultTagClass);
    h245::H263VideoCapability& h263 = *video.GetH263VideoCapability();
    IncludeInterval(h263, SqcifField, h263.sqcifMPI, sqcifMPI);
    IncludeInterval(h263, QcifField, h263.qcifMPI, qcifMPI);
    IncludeInterval(h263, CifField, h263.cifMPI, cifMPI);
    h263.maxBitRate.SetValue(static_cast<int>(maxBitRate));
    h263.unrestrictedVector.SetValue(unrestrictedVector);
    h263.arithmeticCoding.SetValue(arithmeticCoding);
    h263.advancedPrediction.SetValue(advancedPrediction);
    h263.pbFrames.SetValue(pbFrames);
    h263.temporalSpatialTradeOffCapability.SetValue(temporalSpatialTradeOff);
    h263.errorCompensation.SetValue(errorCompensation);
    return true;
}

bool H263Capability::OnReceivedPDU(const h245::VideoCapability& video)
{
    // Another video alternative is refused here, before a member has changed.
    const h245::H263VideoCapability* h263 = video.GetIndex() == SubType ? video.GetH263VideoCapability() : nullptr;
    if (h263 == nullptr)
        return false;
    // The lower rate wins: 3000 here against 2000 from the peer becomes 2000, while 4000 from the
    // peer changes nothing.
    if (h263->maxBitRate.GetUnsignedValue() < maxBitRate)
        maxBitRate = h263->maxBitRate.GetUnsignedValue();
    Narrow(unrestrictedVector, h263->unrestrictedVector);
    Narrow(arithmeticCoding, h263->arithmeticCoding);
    Narrow(advancedPrediction, h263->advancedPrediction);
    Narrow(pbFrames, h263->pbFrames);
    Narrow(temporalSpatialTradeOff, h263->temporalSpatialTradeOffCapability);
    Narrow(errorCompensation, h263->errorCompensation);
    return true;
}

}  // namespace h323
