// The H.235 token types: which of them carry an extension bit, how the
// unconstrained integers code, what the clear token keeps of additions it
// does not know, the tagged print texts, and that each wrapper instance is a
// class of its own.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "asn1gen/AlignedPer.h"
#include "x691/FieldText.h"
#include "h235/ClearToken.h"
#include "h235/CryptoToken.h"
#include "h235/CryptoToken_cryptoSignedToken.h"
#include "h235/DHset.h"
#include "h235/ECKASDH.h"
#include "h235/ECKASDH_eckasdhp.h"
#include "h235/ENCRYPTED.h"
#include "h235/EncodedGeneralToken.h"
#include "h235/EncodedPwdCertToken.h"
#include "h235/HASHED.h"
#include "h235/NonStandardParameter.h"
#include "h235/Params.h"
#include "h235/RandomVal.h"
#include "h235/SIGNED.h"
#include "h235/TimeStamp.h"
#include "h235/TypedCertificate.h"

namespace h235 {
namespace {

using x691::FieldText;
using asn1gen::testing::Bytes;
using asn1gen::testing::CaseName;
using asn1gen::testing::EncodingCase;
using asn1gen::testing::ExpectEncoding;
using asn1gen::testing::Fresh;
using asn1gen::testing::Decode;
using asn1gen::testing::Encode;

std::unique_ptr<x691::ASNType> WithOid(x691::ASNType* value, x691::ObjectId& oid)
{
    oid.SetValue("1.2");
    return std::unique_ptr<x691::ASNType>(value);
}

// The identifier 1.2 is the one content octet 2A behind its length.
const std::vector<EncodingCase>& EncodingCases()
{
    static const std::vector<EncodingCase> cases = {
        // No extension bit: the identifier's length starts the encoding.
        {"NonStandardParameterHasNoExtensionBit",
         [] {
             auto* v = new NonStandardParameter;
             return WithOid(v, v->nonStandardIdentifier);
         },
         {0x01, 0x2A, 0x00}},
        {"TypedCertificateStartsWithOne",
         [] {
             auto* v = new TypedCertificate;
             return WithOid(v, v->type);
         },
         {0x00, 0x01, 0x2A, 0x00}},
        // Three bit strings of SIZE(0..2048): two aligned length octets each.
        {"DHsetStartsWithOne", Fresh<DHset>, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        // Five bit strings of SIZE(0..511), no extension bit.
        {"EckasdhpHasNoExtensionBit", Fresh<ECKASDH_eckasdhp>,
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"NewParamsIsOneOctet", Fresh<Params>, {0x00}},
        // An unconstrained INTEGER is two's complement: -129 is FF 7F.
        {"ParamsRanIntIsSigned",
         [] {
             auto params = std::make_unique<Params>();
             params->IncludeOptionalField(0);
             params->ranInt.SetValue(-129);
             return params;
         },
         {0x40, 0x02, 0xFF, 0x7F}},
        // iv16: extension bit, map of one bit, then its 16 octets as an open type.
        {"ParamsIv16IsAnAddition",
         [] {
             auto params = std::make_unique<Params>();
             params->IncludeOptionalField(2);
             const Bytes iv(16, 0x11);
             params->iv16.SetValue(iv.data(), 16);
             return params;
         },
         {0x80, 0x20, 0x10, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
          0x11, 0x11}},
        // 1..2^32-1: the count bits 11 and the four octets of the value less 1.
        {"TimeStampAtItsUpperBound",
         [] {
             auto stamp = std::make_unique<TimeStamp>();
             stamp->SetValue(-1);
             return stamp;
         },
         {0xC0, 0xFF, 0xFF, 0xFF, 0xFE}},
        // The wrappers and crypto-token sequences carry no preamble at all.
        {"EncryptedWrapperHasNoPreamble",
         [] {
             auto* v = new ENCRYPTED<EncodedGeneralToken>;
             return WithOid(v, v->algorithmOID);
         },
         {0x01, 0x2A, 0x00, 0x00}},
    };
    return cases;
}

class H235Encoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(H235Encoding, EncodesToItsOctetsAndBack)
{
    ExpectEncoding(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Tokens, H235Encoding, ::testing::ValuesIn(EncodingCases()), CaseName);

TEST(H235Values, NewValuesHoldTheirConstrainedStart)
{
    EXPECT_EQ(TimeStamp().GetValue(), 1);
    EXPECT_EQ(RandomVal().GetValue(), 0);
    RandomVal negative;
    negative.SetValue(-129);
    EXPECT_EQ(FieldText(negative), "-129");
}

TEST(H235ClearToken, PrintsOnlyWhatIsPresent)
{
    ClearToken token;
    token.tokenOID.SetValue("0.0.8.235.0.2.1");
    EXPECT_EQ(FieldText(token), "{\nTokenOID: 0.0.8.235.0.2.1}\n");

    token.IncludeOptionalField(0);
    token.timeStamp.SetValue(7);
    token.IncludeOptionalField(8);
    token.eckasdhkey.SetTag(0, x691::DefaultTagClass);
    EXPECT_EQ(FieldText(token), "{\nTokenOID: 0.0.8.235.0.2.1TimeStamp: 7Eckasdhkey: Eckasdhp {\nPublic_key: "
                                "Modulus: Base: WeierstrassA: WeierstrassB: }\n}\n");
}

TEST(H235ClearToken, AdditionsSurviveADecodeButAreNotCompared)
{
    ClearToken sent;
    sent.tokenOID.SetValue("1.2");
    sent.IncludeOptionalField(8);
    sent.eckasdhkey.SetTag(1, x691::DefaultTagClass);
    sent.IncludeOptionalField(9);
    sent.sendersID = "gk";

    ClearToken received;
    ASSERT_TRUE(Decode(received, Encode(sent)));
    EXPECT_TRUE(received.HasOptionalField(8));
    EXPECT_TRUE(received.HasOptionalField(9));
    EXPECT_EQ(received.eckasdhkey.GetTagName(), "Eckasdh2");
    EXPECT_EQ(Encode(received), Encode(sent));

    ClearToken bare;
    bare.tokenOID.SetValue("1.2");
    EXPECT_EQ(bare.Compare(sent), 0);
    EXPECT_EQ(bare.GetDataLength(), sent.GetDataLength());
}

TEST(H235ClearToken, KeepsAThirdAdditionAsOctets)
{
    // Extension bit, empty map; 1.2; a map of three bits (0 0 1) and the
    // unknown addition's one octet 5A as an open type.
    const Bytes octets = {0x80, 0x00, 0x01, 0x2A, 0x04, 0x40, 0x01, 0x5A};
    ClearToken token;
    ASSERT_TRUE(Decode(token, octets));
    EXPECT_FALSE(token.HasOptionalField(8));
    EXPECT_FALSE(token.HasOptionalField(9));
    EXPECT_EQ(token.GetKeptCount(), 1u);
    EXPECT_EQ(FieldText(token), "{\nTokenOID: 1.2}\n");
    EXPECT_EQ(Encode(token), octets);
    std::unique_ptr<x691::ASNType> copy(token.Clone());
    EXPECT_EQ(Encode(*copy), octets);
}

TEST(H235Choices, IndexesPastTheTableCreateNothing)
{
    ECKASDH key;
    key.SetTag(2, x691::DefaultTagClass);
    EXPECT_EQ(key.GetObject(), nullptr);
    EXPECT_FALSE(key.CreateObject());

    CryptoToken token;
    EXPECT_EQ(FieldText(token), "CryptoEncryptedToken (NULL)");
    token.SetTag(4, x691::DefaultTagClass);
    EXPECT_EQ(token.GetObject(), nullptr);
    EXPECT_FALSE(token.CreateObject());
}

TEST(H235Choices, AnExtensionAlternativeIsKeptAsOctets)
{
    // Extension bit, alternative 4 (index 0 of the extensions), two octets.
    const Bytes octets = {0x80, 0x02, 0xAB, 0xCD};
    CryptoToken token;
    ASSERT_TRUE(Decode(token, octets));
    EXPECT_TRUE(token.IsUnknownAlternative());
    EXPECT_EQ(Encode(token), octets);
}

TEST(H235Wrappers, PrintEveryFieldUnderItsLabel)
{
    CryptoToken token;
    token.SetTag(3, x691::DefaultTagClass);
    ASSERT_EQ(typeid(*token.GetObject()), typeid(ENCRYPTED<EncodedPwdCertToken>));
    EXPECT_EQ(FieldText(token), "CryptoPwdEncr {\nAlgorithmOID: ParamS: {\n}\nEncryptedData: 0 octets\r\n   {\r\n\r\n   }}\n");

    SIGNED<EncodedPwdCertToken> signedToken;
    signedToken.algorithmOID.SetValue("1.2");
    signedToken.signature.SetSize(3);
    signedToken.signature.SetBit(0, true);
    EXPECT_EQ(FieldText(signedToken),
              "{\nToBeSigned: 0 octets\r\n   {\r\n\r\n   }AlgorithmOID: 1.2ParamS: {\n}\nSignature: 100}\n");

    HASHED<EncodedGeneralToken> hashed;
    hashed.paramS.IncludeOptionalField(0);
    hashed.paramS.ranInt.SetValue(-5);
    EXPECT_EQ(FieldText(hashed), "{\nAlgorithmOID: ParamS: {\nRanInt: -5}\nHash: }\n");
}

TEST(H235Wrappers, EveryInstanceIsAClassOfItsOwn)
{
    const std::set<std::type_index> classes = {
        typeid(SIGNED<EncodedPwdCertToken>), typeid(SIGNED<EncodedGeneralToken>),
        typeid(ENCRYPTED<EncodedPwdCertToken>), typeid(ENCRYPTED<EncodedGeneralToken>),
        typeid(HASHED<EncodedPwdCertToken>), typeid(HASHED<EncodedGeneralToken>)};
    EXPECT_EQ(classes.size(), 6u);

    // Equal fields code and print alike; only the class tells them apart.
    ENCRYPTED<EncodedPwdCertToken> password;
    ENCRYPTED<EncodedGeneralToken> general;
    password.encryptedData.SetValue("abc");
    general.encryptedData.SetValue("abc");
    EXPECT_EQ(Encode(password), Encode(general));
    EXPECT_EQ(FieldText(password), FieldText(general));
    const x691::ASNType& asBase = password;
    EXPECT_EQ(dynamic_cast<const ENCRYPTED<EncodedGeneralToken>*>(&asBase), nullptr);
}

TEST(H235Wrappers, SignedTokenRoundTripsItsSignedOctets)
{
    CryptoToken token;
    token.SetTag(1, x691::DefaultTagClass);
    auto& signedToken = static_cast<CryptoToken_cryptoSignedToken&>(*token.GetObject());
    signedToken.tokenOID.SetValue("1.2");
    signedToken.token.toBeSigned.SetValue("\x01\x02\x03");
    signedToken.token.algorithmOID.SetValue("1.2.3");
    signedToken.token.signature.SetSize(9);
    signedToken.token.signature.SetBit(8, true);

    CryptoToken received;
    const Bytes octets = Encode(token);
    ASSERT_TRUE(Decode(received, octets));
    EXPECT_EQ(received.Compare(token), 0);
    EXPECT_EQ(FieldText(received), FieldText(token));
    EXPECT_EQ(Encode(received), octets);
}

}  // namespace
}  // namespace h235
