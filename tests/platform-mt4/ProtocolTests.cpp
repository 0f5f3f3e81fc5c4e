/*
 * Checks the wire-level helpers on their own, with no server or client running: operation codes,
 * NUL-terminated text, password proofs, hex, frames, JSON bodies and profit arithmetic. The tests
 * share no state, so each can run alone and in any order. Expected values are written out as
 * literals, which makes a change in the wire format or in rounding show up as a failed comparison.
 * Bad input is covered in two forms: the lookup and hex helpers answer with an empty optional,
 * while the JSON readers throw ServerException.
 */
#include "VorerevAPI/MT4Server/Op.h"
#include "VorerevAPI/MT4Server/ProfitMath.h"
#include "VorerevAPI/MT4Server/Protocol.h"
#include "VorerevAPI/MT4Server/ServerException.h"
#include "VorerevAPI/MT4Server/VUtf.h"

#include "Norv/Base/Decimal.h"
#include "Norv/Testing/HostileJson.h"

#include <gtest/gtest.h>

namespace {

using namespace VorerevAPI::MT4Server;
using Norv::Base::Decimal;
namespace P = VorerevAPI::MT4Server::Protocol;

TEST(Mt4ProtocolTest, OpCodesAndNames) {
    struct Case {
        int Code;
        Op Value;
        const char* Name;
        bool Pending;
        bool Buy;
    };
    // Codes 2 to 5 are the pending kinds, and the even codes are the buying side: 4 is BuyStop,
    // both pending and a buy.
    const Case cases[] = {{0, Op::Buy, "Buy", false, true},           {1, Op::Sell, "Sell", false, false},
                          {2, Op::BuyLimit, "BuyLimit", true, true},  {3, Op::SellLimit, "SellLimit", true, false},
                          {4, Op::BuyStop, "BuyStop", true, true},    {5, Op::SellStop, "SellStop", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(static_cast<int>(c.Value), c.Code);
        EXPECT_EQ(OpFromCode(c.Code), c.Value);
        EXPECT_EQ(ToString(c.Value), c.Name);
        EXPECT_EQ(ParseOp(c.Name), c.Value);
        EXPECT_EQ(IsPending(c.Value), c.Pending);
        EXPECT_EQ(IsBuy(c.Value), c.Buy);
    }
    // 6 and -1 lie just outside the known range 0 to 5. Both give an empty optional rather than an
    // Op with no name.
    EXPECT_FALSE(OpFromCode(6).has_value());
    EXPECT_FALSE(OpFromCode(-1).has_value());
    // Names are matched with their case, so only "Buy" parses.
    EXPECT_FALSE(ParseOp("buy").has_value());
}

TEST(Mt4ProtocolTest, VUtfReadsUpToTheFirstNul) {
    // Nine bytes: the text at 0 to 5, a NUL at 6, X at 7 and a last NUL at 8. Offset 9 is
    // therefore one past the end, and it reads as empty just as the negative offset does.
    const std::vector<std::uint8_t> bytes{'E', 'U', 'R', 'U', 'S', 'D', 0, 'X', 0};
    EXPECT_EQ(VUtf::ToString(bytes, 0), "EURUSD");
    EXPECT_EQ(VUtf::ToString(bytes, 3), "USD");
    EXPECT_EQ(VUtf::ToString(bytes, 7), "X");
    EXPECT_EQ(VUtf::ToString(bytes, 9), "");
    EXPECT_EQ(VUtf::ToString(bytes, -1), "");
    EXPECT_EQ(VUtf::ToString({'A', 'B'}, 0), "AB");  // no terminator: up to the end
    const auto padded = VUtf::ToBytes("GBPUSD");
    // Short names are padded with NULs to 12 bytes. The 16-character name below outgrows that and
    // takes 17, so room for a terminator remains.
    EXPECT_EQ(padded.size(), 12u);
    EXPECT_EQ(VUtf::ToString(padded, 0), "GBPUSD");
    EXPECT_EQ(VUtf::ToBytes("A-VERY-LONG-NAME").size(), 17u);
}

TEST(Mt4ProtocolTest, ProofDependsOnPasswordNonceAndLogin) {
    const auto salt = *P::FromHex("00112233445566778899aabbccddeeff");
    const auto key = P::DeriveKey(salt, "password");
    ASSERT_EQ(key.size(), 32u);
    const auto nonce = std::string(64, 'a');
    const std::string proof = P::ComputeProof(key, 1001, nonce);
    EXPECT_EQ(proof.size(), 64u);
    // Deriving the key again from the same salt and password must give the same proof, or two
    // sides working separately could not agree. The checks after it change one input at a time.
    EXPECT_EQ(proof, P::ComputeProof(P::DeriveKey(salt, "password"), 1001, nonce));
    EXPECT_NE(proof, P::ComputeProof(P::DeriveKey(salt, "Password"), 1001, nonce));
    EXPECT_NE(proof, P::ComputeProof(key, 1002, nonce));
    EXPECT_NE(proof, P::ComputeProof(key, 1001, std::string(64, 'b')));
    EXPECT_NE(P::ToHex(key), P::ToHex(P::DeriveKey(*P::FromHex("01"), "password")));
    EXPECT_TRUE(P::ProofsEqual(proof, proof));
    // Texts of unequal length, here 64 and 63 characters, compare as different.
    EXPECT_FALSE(P::ProofsEqual(proof, proof.substr(1)));
}

TEST(Mt4ProtocolTest, HexRoundTripAndRejects) {
    const std::vector<std::uint8_t> bytes{0x00, 0x7f, 0x80, 0xff};
    EXPECT_EQ(P::ToHex(bytes), "007f80ff");
    EXPECT_EQ(P::FromHex("007F80FF"), bytes);
    // An odd number of digits, two bad digits, a bad second digit and a trailing space: each
    // refuses the whole text, with no partial result.
    for (const char* bad : {"0", "zz", "0g", "1 "}) {
        EXPECT_FALSE(P::FromHex(bad).has_value()) << bad;
    }
}

TEST(Mt4ProtocolTest, FrameHeaderIsBigEndianLength) {
    const std::string frame = P::EncodeFrame(P::Json{{"a", 1}});
    // Four header bytes plus the seven characters of {"a":1}. The header counts the body only, so
    // it holds 7 and not 11.
    ASSERT_EQ(frame.size(), 4u + 7u);
    // The length 4 is passed explicitly because the literal starts with NUL, which would otherwise
    // end the string at once.
    EXPECT_EQ(frame.substr(0, 4), std::string("\0\0\0\x07", 4));
    EXPECT_EQ(frame.substr(4), R"({"a":1})");
}

TEST(Mt4ProtocolTest, ParseBodyKeepsDecimalTextAndRejectsNonObjects) {
    // Numbers with a fraction come back as strings holding their exact text, so 1.10000 keeps its
    // trailing zeros; whole numbers such as 3 stay numbers. The rule also reaches into nested
    // arrays.
    const auto json = P::ParseBody(R"({"bid":1.10000,"lots":0.1,"n":3,"e":1e-7,"list":[2.50]})");
    EXPECT_EQ(json["bid"], "1.10000");
    EXPECT_EQ(json["lots"], "0.1");
    EXPECT_EQ(json["n"], 3);
    EXPECT_EQ(json["list"][0], "2.50");
    EXPECT_EQ(P::ReadDecimal(json["bid"]).ToString(), "1.10000");
    for (const char* bad : {"[1,2]", "42", "\"x\"", "{", "{\"a\":}", "", "{} trailing"}) {
        EXPECT_THROW(P::ParseBody(bad), ServerException) << bad;
    }
}

TEST(Mt4ProtocolTest, ParseBodyRefusesDeepAndMalformedFramesAsProtocolErrors) {
    // Readable cases must parse without throwing. The others must end in a ServerException with
    // the ProtocolError code, so that a caller has one kind of failure to handle, and those nested
    // too deeply must also name the limit of 64 levels.
    for (const auto& c : Norv::Testing::HostileJsonCases()) {
        SCOPED_TRACE(c.Name);
        if (c.Readable) {
            EXPECT_NO_THROW(P::ParseBody(c.Text));
            continue;
        }
        try {
            P::ParseBody(c.Text);
            ADD_FAILURE() << "was read";
        } catch (const ServerException& e) {
            EXPECT_EQ(e.Code(), ServerErrorCode::ProtocolError);
            if (c.TooDeep) {
                EXPECT_NE(std::string(e.what()).find("deeper than 64 levels"), std::string::npos) << e.what();
            }
        }
    }
}

TEST(Mt4ProtocolTest, DecimalAndMemberReaders) {
    // ReadDecimal takes both forms that ParseBody can leave behind, text for fractions and plain
    // numbers for integers. Other text and booleans throw.
    EXPECT_EQ(P::ReadDecimal(P::Json("0.00001")), Decimal::Parse("0.00001"));
    EXPECT_EQ(P::ReadDecimal(P::Json(100000)), Decimal(100000));
    EXPECT_THROW(P::ReadDecimal(P::Json("abc")), ServerException);
    EXPECT_THROW(P::ReadDecimal(P::Json(true)), ServerException);
    EXPECT_EQ(P::DoubleText(1.1), "1.1");
    // The double sum is 0.30000000000000004. DoubleText drops that noise instead of passing it on
    // as a price or volume.
    EXPECT_EQ(P::DoubleText(0.1 + 0.2), "0.3");
    EXPECT_THROW(P::DoubleText(std::numeric_limits<double>::quiet_NaN()), ServerException);
    const P::Json object{{"i", 5}, {"s", "x"}, {"big", 1LL << 40}};
    EXPECT_EQ(P::ReadInt(object, "i"), 5);
    EXPECT_EQ(P::ReadString(object, "s"), "x");
    EXPECT_THROW(P::ReadInt(object, "s"), ServerException);
    // 1LL << 40 is 1099511627776, too large for a 32-bit int. It has to throw, not wrap.
    EXPECT_THROW(P::ReadInt(object, "big"), ServerException);
    EXPECT_THROW(P::ReadString(object, "missing"), ServerException);
}

TEST(Mt4ProtocolTest, ProfitConversionTable) {
    // Stands in for the price list with three different answers: a price, a zero for a listed
    // symbol without one, and nullopt for an unlisted symbol.
    const auto bids = [](std::string_view name) -> std::optional<Decimal> {
        if (name == "USDJPY") return Decimal::Parse("150");
        if (name == "EURUSD") return Decimal::Parse("1.1");
        if (name == "GBPUSD") return Decimal();  // listed, no price yet
        return std::nullopt;
    };
    struct Case {
        const char* Currency;
        const char* Account;
        std::optional<const char*> Expected;
    };
    // 300 JPY is divided by the USDJPY bid of 150 and gives 2; 300 EUR is multiplied by the EURUSD
    // bid of 1.1 and gives 330. GBP has a pair but a zero price, so there is no result. CHF has no
    // pair at all, and the amount passes through unchanged, as it does for an empty currency.
    const Case cases[] = {{"USD", "USD", "300"}, {"usd", "USD", "300"}, {"", "USD", "300"},
                          {"JPY", "USD", "2"},   {"EUR", "USD", "330"}, {"GBP", "USD", std::nullopt},
                          {"CHF", "USD", "300"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Currency) + "->" + c.Account);
        const auto result = ProfitMath::ToAccount(Decimal(300), c.Currency, c.Account, bids);
        ASSERT_EQ(result.has_value(), c.Expected.has_value());
        if (result) {
            EXPECT_EQ(*result, Decimal::Parse(*c.Expected));
        }
    }
    // (1.101 - 1.1) * 0.5 lots * 100000 units is 50 for a buy; the same move is -50 for a sell.
    EXPECT_EQ(ProfitMath::Raw(Decimal::Parse("1.1"), Decimal::Parse("1.101"), Decimal::Parse("0.5"), 100000, true),
              Decimal(50));
    EXPECT_EQ(ProfitMath::Raw(Decimal::Parse("1.1"), Decimal::Parse("1.101"), Decimal::Parse("0.5"), 100000, false),
              Decimal(-50));
    // Halves round away from zero on both sides. As a double, 1.005 lies slightly below the half
    // and would give 1.00, so the sum has to stay decimal.
    EXPECT_EQ(ProfitMath::Cents(Decimal::Parse("1.005")).ToString(), "1.01");
    EXPECT_EQ(ProfitMath::Cents(Decimal::Parse("-1.005")).ToString(), "-1.01");
}

} // namespace
