/*
 * Pins down the JSON form of hedging configurations: what is written byte for byte, what a reader
 * accepts, and how it refuses the rest. Most tests start from one compact sample text and its
 * matching SampleConfig value, replace a piece of the text, read it, and compare with the sample
 * changed in the same way, or with the expected failure path. Further tests cover the defaults
 * record, text arrays and the handling of snapshots that lack the entry quality guard flag. The
 * last test feeds thousands of damaged texts through reader, validator and writer to show that
 * ConfigJsonException is the only way they fail.
 */
#include "HedgingConfigSamples.h"

#include "Norv/Vorerev/Engine/Deciders/ConfigValidator.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJsonCompatibility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Norv::Vorerev::Engine {
namespace {

using Testing::Compact;
using Testing::D;
using Testing::Replace;
using Testing::SampleConfig;
using Testing::SampleJsonIndented;

// The indented sample is compacted once and kept for the whole run, so the returned reference
// stays valid. The writer emits no white space, which is why the compact form can be compared byte
// for byte.
const std::string& SampleJson() {
    static const std::string json = Compact(SampleJsonIndented);
    return json;
}

// The literal null is a legal document that yields no value. Tests calling this expect a
// configuration, so an empty result becomes an exception instead of an access to an empty
// optional.
HedgingConfig Read(std::string_view json) {
    auto config = HedgingConfigJson::DeserializeConfig(json);
    if (!config) throw std::logic_error("document read as null");
    return *config;
}

// Equality ignoring the identity of the trigger-event list, which a read always makes anew.
bool SameValues(HedgingConfig a, const HedgingConfig& b) {
    // Each level may be absent, so all are tested before the lists are reached. If either side
    // lacks one, the plain comparison at the end decides.
    if (a.EventLegC && a.EventLegC->Trigger && b.EventLegC && b.EventLegC->Trigger) {
        const auto& mine = a.EventLegC->Trigger->Events;
        const auto& theirs = b.EventLegC->Trigger->Events;
        // Equality of configurations compares which list object is held, not its contents. When
        // the contents match, the copy in a takes over b's list, so only real differences are
        // left. Because a is passed by value, the caller's configuration is untouched.
        if (mine && theirs && *mine == *theirs) a.EventLegC->Trigger->Events = theirs;
    }
    return a == b;
}

TEST(HedgingConfigJsonTest, SampleIsWrittenByteForByteAndReadsBackToTheSameValues) {
    const HedgingConfig config = SampleConfig();
    const std::string written = HedgingConfigJson::Serialize(config);
    EXPECT_EQ(written, SampleJson());

    const HedgingConfig read = Read(written);
    // The values are the same, yet plain equality fails because the read built its own event list.
    // That is why the other tests go through SameValues.
    EXPECT_NE(read, config);  // a new trigger-event list
    EXPECT_TRUE(SameValues(read, config));
    // Compared as text, so that the trailing zero of 0.10 is checked too and not just the amount.
    EXPECT_EQ(read.Accounts->A->VolumeLots.ToString(), "0.10");
    EXPECT_EQ(read.Instrument->PointSize.ToString(), "0.01");
    // Writing what was read gives the first text again, so repeated saving does not make a
    // document drift.
    EXPECT_EQ(HedgingConfigJson::Serialize(read), written);
}

TEST(HedgingConfigJsonTest, ReadingIsLenientWhereTheFormAllowsIt) {
    struct Case {
        const char* Name;
        std::string Json;
        std::function<void(HedgingConfig&)> Expected;  // applied to the sample
    };
    // Leg B has the same volumeLots text as leg A, and the expectations change leg A alone, so
    // these cases count on Replace touching only the first match.
    const std::string& s = SampleJson();
    // An empty Expected function means the altered text must still read as the sample. Among the
    // limits, 1.5e1 reads as 15, and 79228162514264337593543950335 is the largest Decimal, 2^96 -
    // 1. In the nesting case the root and the instrument object take two levels, so 62 arrays
    // reach exactly 64. A root record may be null, as marketProtection is here, but its key may
    // not be left out; inside nested records a missing member simply keeps its empty value.
    const Case cases[] = {
        {"keys in other letter cases",
         Replace(Replace(Replace(s, "\"accounts\"", "\"Accounts\""), "\"volumeLots\"", "\"VOLUMELOTS\""),
                 "\"minProfitAmount\"", "\"MinProfitAMOUNT\""),
         [](HedgingConfig&) {}},
        {"members in another order",
         Replace(s, R"({"normalizedSymbol":"XAUUSD","pointSize":0.01,"digits":2})",
                 R"({"digits":2,"pointSize":0.01,"normalizedSymbol":"XAUUSD"})"),
         [](HedgingConfig&) {}},
        {"decimal from a string keeps its digits", Replace(s, "\"volumeLots\":0.10", "\"volumeLots\":\"0.10\""),
         [](HedgingConfig&) {}},
        {"integer and optional integer from strings",
         Replace(Replace(s, "\"intervalSeconds\":60", "\"intervalSeconds\":\"60\""), "\"pauseSeconds\":300",
                 "\"pauseSeconds\":\"+300\""),
         [](HedgingConfig&) {}},
        {"decimal with an exponent", Replace(s, "\"maxSpreadPoints\":100", "\"maxSpreadPoints\":1.5e1"),
         [](HedgingConfig& c) { c.MarketProtection->MaxSpreadPoints = 15; }},
        {"decimal beyond double precision stays exact",
         Replace(s, "\"minProfitAmount\":10", "\"minProfitAmount\":12345678901234567890.123456789"),
         [](HedgingConfig& c) { c.CloseRule->Automatic->Conditions->MinProfitAmount = D("12345678901234567890.123456789"); }},
        {"integer token too large for 64 bits as a decimal",
         Replace(s, "\"minProfitAmount\":10", "\"minProfitAmount\":79228162514264337593543950335"),
         [](HedgingConfig& c) { c.CloseRule->Automatic->Conditions->MinProfitAmount = Norv::Base::Decimal::MaxValue(); }},
        {"last duplicate wins", Replace(s, "\"digits\":2", "\"digits\":2,\"Digits\":5"),
         [](HedgingConfig& c) { c.Instrument->Digits = 5; }},
        {"unknown members skipped, whatever they hold",
         Replace(s, "\"digits\":2", R"("digits":2,"extra":{"deep":[1,{"x":null}],"n":-1.5e300})"),
         [](HedgingConfig&) {}},
        {"misspelt key leaves the member empty", Replace(s, "\"volumeLots\":0.10", "\"volumeLot\":0.10"),
         [](HedgingConfig& c) { c.Accounts->A->VolumeLots = 0; }},
        {"undeclared enumeration value", Replace(s, "\"direction\":1", "\"direction\":7"),
         [](HedgingConfig& c) { c.EntryRule->Direction = static_cast<EntryDirection>(7); }},
        {"optional integer absent", Replace(s, ",\"pauseSeconds\":300", ""),
         [](HedgingConfig& c) { c.EntryRule->EntryQualityFailureProtection->PauseSeconds.reset(); }},
        {"optional integer null", Replace(s, "\"pauseSeconds\":300", "\"pauseSeconds\":null"),
         [](HedgingConfig& c) { c.EntryRule->EntryQualityFailureProtection->PauseSeconds.reset(); }},
        {"null root record", Replace(s, R"("marketProtection":{"maxQuoteTimeDiffMs":1000,"maxQuoteAgeMs":1000,"maxSpreadPoints":100,"basisJump":{"enabled":true,"maxPoints":50}})", "\"marketProtection\":null"),
         [](HedgingConfig& c) { c.MarketProtection.reset(); }},
        {"nested records missing", Replace(s, R"({"enabled":false,"trigger":{"events":[1],"delaySeconds":0},"direction":{"mode":1,"fixedDirection":null},"modifyOrderTpSl":{"takeProfitPoints":150,"stopLossPoints":60}})", R"({"enabled":true})"),
         [](HedgingConfig& c) { c.EventLegC = EventLegCConfig{true, std::nullopt, std::nullopt, std::nullopt}; }},
        {"empty trigger", Replace(s, R"({"events":[1],"delaySeconds":0})", "{}"),
         [](HedgingConfig& c) { c.EventLegC->Trigger = EventLegCTriggerConfig{nullptr, 0}; }},
        {"empty leg object", Replace(s, R"({"accountInstanceId":"hedge_leg_b","symbol":"XAUUSD.m","volumeLots":0.10})", "{}"),
         [](HedgingConfig& c) { c.Accounts->B = LegAccountConfig{}; }},
        {"null text reads as empty", Replace(s, "\"symbol\":\"XAUUSD\"", "\"symbol\":null"),
         [](HedgingConfig& c) { c.Accounts->A->Symbol = ""; }},
        {"fixed direction as a side", Replace(s, "\"fixedDirection\":null", "\"fixedDirection\":1"),
         [](HedgingConfig& c) { c.EventLegC->Direction->FixedDirection = Platforms::Abstractions::OrderSide::Sell; }},
        {"escaped key", Replace(s, "\"digits\"", "\"\\u0064igits\""), [](HedgingConfig&) {}},
        {"white space around tokens", std::string(SampleJsonIndented), [](HedgingConfig&) {}},
        {"nesting of exactly 64 levels",
         Replace(s, "\"digits\":2", "\"digits\":2,\"x\":" + std::string(62, '[') + std::string(62, ']')),
         [](HedgingConfig&) {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        // Each case changes its own copy of the sample, so expectations do not add up from case to
        // case.
        HedgingConfig expected = SampleConfig();
        testCase.Expected(expected);
        HedgingConfig read;
        // The altered text is printed on failure, since the case name alone does not show what
        // Replace produced. A failure here also ends the test, because there would be nothing to
        // compare.
        ASSERT_NO_THROW(read = Read(testCase.Json)) << testCase.Json;
        EXPECT_TRUE(SameValues(read, expected)) << read.ToString();
    }

    // Decimals keep the digits they were written with, also from strings.
    const HedgingConfig fromString = Read(Replace(s, "\"volumeLots\":0.10", "\"volumeLots\":\"0.10\""));
    EXPECT_EQ(fromString.Accounts->A->VolumeLots.ToString(), "0.10");
}

TEST(HedgingConfigJsonTest, UnusableDocumentsFailNamingTheMember) {
    struct Case {
        const char* Name;
        std::string Json;
        std::string Path;
    };
    const std::string& s = SampleJson();
    // A value of the wrong kind is reported at its own member, with list positions counted from 0,
    // while text that is not valid JSON is reported at "$" however deep the damage lies.
    // 4294967297 is 2^32 + 1: cut to 32 bits it would become 1, the sample's own direction, so it
    // must be refused and not truncated. 2147483648 is one above the largest 32-bit integer, and
    // 1e29 exceeds the Decimal maximum of about 7.9e28. 60.0 and 6e1 are whole numbers, but an
    // integer must be written without fraction or exponent. With 63 arrays the nesting reaches 65
    // levels.
    const Case cases[] = {
        {"enumeration as a name", Replace(s, "\"mode\":2", "\"mode\":\"FixedCount\""), "$.execution.mode"},
        {"enumeration as a numeric string", Replace(s, "\"mode\":2", "\"mode\":\"2\""), "$.execution.mode"},
        {"enumeration with a fraction", Replace(s, "\"direction\":1", "\"direction\":1.5"), "$.entryRule.direction"},
        {"enumeration beyond 32 bits", Replace(s, "\"direction\":1", "\"direction\":4294967297"), "$.entryRule.direction"},
        {"null for a required integer", Replace(s, "\"maxCount\":3", "\"maxCount\":null"),
         "$.entryRule.openFailureProtection.maxCount"},
        {"null for a boolean", Replace(s, "\"autoEntry\":true", "\"autoEntry\":null"), "$.entryRule.autoEntry"},
        {"string for a boolean", Replace(s, "\"autoEntry\":true", "\"autoEntry\":\"true\""), "$.entryRule.autoEntry"},
        {"null for a decimal", Replace(s, "\"pointSize\":0.01", "\"pointSize\":null"), "$.instrument.pointSize"},
        {"fraction for an integer", Replace(s, "\"intervalSeconds\":60", "\"intervalSeconds\":60.0"),
         "$.execution.intervalSeconds"},
        {"exponent for an integer", Replace(s, "\"intervalSeconds\":60", "\"intervalSeconds\":6e1"),
         "$.execution.intervalSeconds"},
        {"fraction in a string for an integer", Replace(s, "\"intervalSeconds\":60", "\"intervalSeconds\":\"6.5\""),
         "$.execution.intervalSeconds"},
        {"integer beyond 32 bits", Replace(s, "\"digits\":2", "\"digits\":2147483648"), "$.instrument.digits"},
        {"boolean for an integer", Replace(s, "\"digits\":2", "\"digits\":true"), "$.instrument.digits"},
        {"string without a number", Replace(s, "\"volumeLots\":0.10", "\"volumeLots\":\"abc\""), "$.accounts.a.volumeLots"},
        {"number string with spaces", Replace(s, "\"volumeLots\":0.10", "\"volumeLots\":\" 0.10\""),
         "$.accounts.a.volumeLots"},
        {"empty string for a number", Replace(s, "\"volumeLots\":0.10", "\"volumeLots\":\"\""), "$.accounts.a.volumeLots"},
        {"decimal beyond its range", Replace(s, "\"volumeLots\":0.10", "\"volumeLots\":1e29"), "$.accounts.a.volumeLots"},
        {"huge exponent in a string", Replace(s, "\"volumeLots\":0.10", "\"volumeLots\":\"1e99999999999\""),
         "$.accounts.a.volumeLots"},
        {"object for a number", Replace(s, "\"volumeLots\":0.10", "\"volumeLots\":{}"), "$.accounts.a.volumeLots"},
        {"number for a text", Replace(s, "\"symbol\":\"XAUUSD\"", "\"symbol\":5"), "$.accounts.a.symbol"},
        {"array for a record", Replace(s, "\"accounts\":{", "\"accounts\":[],\"x\":{"), "$.accounts"},
        {"string in the event list", Replace(s, "\"events\":[1]", "\"events\":[1,\"2\"]"), "$.eventLegC.trigger.events[1]"},
        {"null in the event list", Replace(s, "\"events\":[1]", "\"events\":[null]"), "$.eventLegC.trigger.events[0]"},
        {"object for the event list", Replace(s, "\"events\":[1]", "\"events\":{}"), "$.eventLegC.trigger.events"},
        {"side as a name", Replace(s, "\"fixedDirection\":null", "\"fixedDirection\":\"Sell\""),
         "$.eventLegC.direction.fixedDirection"},
        {"missing root member", Replace(s, ",\"marketProtection\":{\"maxQuoteTimeDiffMs\"", ",\"x\":{\"maxQuoteTimeDiffMs\""),
         "$"},
        {"root is an array", "[]", "$"},
        {"root is a number", "1", "$"},
        {"empty text", "", "$"},
        {"trailing comma", Replace(s, "\"digits\":2}", "\"digits\":2,}"), "$"},
        {"comment", "/* c */" + s, "$"},
        {"two values", s + s, "$"},
        {"truncated", s.substr(0, s.size() - 1), "$"},
        {"single quotes", Replace(s, "\"XAUUSD\"", "'XAUUSD'"), "$"},
        {"invalid UTF-8 in a string", Replace(s, "XAUUSD.m", "XAU\xC3\x28"), "$"},
        {"lone surrogate escape", Replace(s, "XAUUSD.m", "\\ud800"), "$"},
        {"nesting deeper than 64", Replace(s, "\"digits\":2", "\"digits\":2,\"x\":" + std::string(63, '[') + std::string(63, ']')),
         "$"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        try {
            (void)HedgingConfigJson::DeserializeConfig(testCase.Json);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining cases still run. An exception of another type is not caught
            // here and fails the test.
            ADD_FAILURE() << "read succeeded";
        } catch (const ConfigJsonException& ex) {
            EXPECT_EQ(ex.Path(), testCase.Path) << ex.what();
            // The quotes matter: searching for '$' with both quotes does not match a longer path
            // such as '$.accounts'.
            EXPECT_NE(std::string(ex.what()).find("'" + testCase.Path + "'"), std::string::npos) << ex.what();
        }
    }
}

TEST(HedgingConfigJsonTest, MessagesSayWhatWasWrong) {
    const std::string& s = SampleJson();
    // Returns a plain text when no exception comes, so a document that is wrongly accepted shows
    // up as a readable mismatch.
    const auto messageOf = [](const std::string& json) {
        try {
            (void)HedgingConfigJson::DeserializeConfig(json);
        } catch (const ConfigJsonException& ex) {
            return std::string(ex.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(messageOf(Replace(s, "\"mode\":2", "\"mode\":\"FixedCount\"")),
              "Cannot read '$.execution.mode': expected an integer enumeration value, found a string.");
    // Renaming the key leaves an unknown member, which is skipped, and a required one that is
    // absent. The message names the absent member, while the path names the object that lacks it.
    EXPECT_EQ(messageOf(Replace(s, ",\"eventLegC\":{\"enabled\"", ",\"eventLegX\":{\"enabled\"")),
              "Cannot read '$': the required member 'eventLegC' is missing.");
    EXPECT_EQ(messageOf(Replace(s, "\"maxCount\":3", "\"maxCount\":null")),
              "Cannot read '$.entryRule.openFailureProtection.maxCount': expected an integer, found null.");
    // Only part of the message is compared, so the rest of the wording for malformed text can
    // change freely.
    EXPECT_NE(messageOf("{\"accounts\":").find("not well-formed"), std::string::npos);
}

TEST(HedgingConfigJsonTest, LiteralNullReadsAsNoValue) {
    EXPECT_FALSE(HedgingConfigJson::DeserializeConfig("null").has_value());
    // White space around the literal does not turn it into something else.
    EXPECT_FALSE(HedgingConfigJson::DeserializeDefaults(" null ").has_value());
    EXPECT_FALSE(HedgingConfigJson::DeserializeTextArray("null").has_value());
    // The built-in template's default text is not a readable configuration.
    EXPECT_THROW((void)HedgingConfigJson::DeserializeConfig("{}"), ConfigJsonException);
}

TEST(HedgingConfigJsonTest, AbsentMembersAreWrittenAsNull) {
    HedgingConfig config = SampleConfig();
    config.CloseRule = CloseRuleConfig{CloseMode::Manual, std::nullopt, std::nullopt};
    // A leg C that was never filled in has no account, symbol or volume, and all three are written
    // as null instead of being left out or written as empty values.
    config.Accounts->C = OptionalLegAccountConfig{};
    config.EventLegC->Trigger->Events = nullptr;
    // An absent root record must be written as a null member. Leaving the key out would make the
    // text unreadable, since the reader demands every root key.
    config.MarketProtection.reset();
    const std::string json = HedgingConfigJson::Serialize(config);
    EXPECT_NE(json.find(R"("c":{"enabled":false,"accountInstanceId":null,"symbol":null,"volumeLots":null})"), std::string::npos);
    EXPECT_NE(json.find(R"("closeRule":{"mode":1,"automatic":null,"closeFailureProtection":null})"), std::string::npos);
    EXPECT_NE(json.find(R"("trigger":{"events":null,"delaySeconds":0})"), std::string::npos);
    // The expected ending is 25 characters long. Comparing the very end also shows that
    // marketProtection is the last member.
    EXPECT_EQ(json.substr(json.size() - 25), R"(,"marketProtection":null})");

    // What was written reads back to the same values, the absent ones included.
    EXPECT_TRUE(SameValues(Read(json), config));
}

TEST(HedgingConfigJsonTest, TextsAreEscapedAsTheWebSafeEncoderDoesAndReadBack) {
    struct Case {
        std::string Text;
        std::string Written;
    };
    const Case cases[] = {
        {"XAUUSD+", R"("XAUUSD\u002B")"},
        {"a\"b\\c", R"("a\u0022b\\c")"},
        {"<&>'`", R"("\u003C\u0026\u003E\u0027\u0060")"},
        {"tab\tnl\ncr\rbs\bff\f", R"("tab\tnl\ncr\rbs\bff\f")"},
        {std::string("nul\0end", 7) + "\x1F\x7F", R"("nul\u0000end\u001F\u007F")"},
        {"\xC3\xA9\xE9\xBB\x84\xE9\x87\x91", R"("\u00E9\u9EC4\u91D1")"},
        {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Written);
        HedgingConfig config = SampleConfig();
        config.Accounts->B->Symbol = testCase.Text;
        const std::string json = HedgingConfigJson::Serialize(config);
        // The key before and the comma after enclose the whole value, so extra characters on
        // either side would be noticed.
        EXPECT_NE(json.find("\"symbol\":" + testCase.Written + ","), std::string::npos) << json;
        EXPECT_EQ(Read(json).Accounts->B->Symbol, testCase.Text);
    }

    // Bytes that are not UTF-8 cannot be stored as JSON text; they become U+FFFD.
    HedgingConfig broken = SampleConfig();
    // FF can never occur in UTF-8, and C3 opens a two-byte sequence that the end of the text cuts
    // short. Each becomes one U+FFFD, stored as EF BF BD, so this text does not read back as it
    // was given.
    broken.Accounts->B->Symbol = "X\xFFY\xC3";
    EXPECT_EQ(Read(HedgingConfigJson::Serialize(broken)).Accounts->B->Symbol, "X\xEF\xBF\xBDY\xEF\xBF\xBD");
}

TEST(HedgingConfigJsonTest, DefaultsRecordHasItsOwnForm) {
    const HedgingDefaults defaults{"XAUUSD", SampleConfig()};
    const std::string json = HedgingConfigJson::Serialize(defaults);
    // The nested configuration has exactly the text it has on its own, so both forms share one
    // layout.
    EXPECT_EQ(json, "{\"baseSymbol\":\"XAUUSD\",\"config\":" + SampleJson() + "}");

    const auto read = HedgingConfigJson::DeserializeDefaults(json);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->BaseSymbol, "XAUUSD");
    ASSERT_TRUE(read->Config.has_value());
    EXPECT_TRUE(SameValues(*read->Config, *defaults.Config));

    // Keys match in any letter case here too, and the configuration may be null, unlike the
    // required root members inside it.
    EXPECT_FALSE(HedgingConfigJson::DeserializeDefaults(R"({"BASESYMBOL":"EURUSD","config":null})")->Config.has_value());
    // A missing base symbol reads as empty text and is not refused.
    EXPECT_EQ(HedgingConfigJson::DeserializeDefaults(R"({"config":null})")->BaseSymbol, "");
    try {
        (void)HedgingConfigJson::DeserializeDefaults(R"({"baseSymbol":"XAUUSD","config":{"accounts":null}})");
        ADD_FAILURE() << "read succeeded";
    } catch (const ConfigJsonException& ex) {
        // The nested configuration holds accounts but lacks the other required members. The path
        // names the object they are missing from, seen from the outer root.
        EXPECT_EQ(ex.Path(), "$.config");
    }
}

TEST(HedgingConfigJsonTest, TextArraysRoundTripEmptyAndNullElements) {
    // Empty text and null are different elements and must stay so in both directions.
    const std::vector<std::optional<std::string>> texts{"", std::nullopt};
    EXPECT_EQ(HedgingConfigJson::SerializeTextArray(texts), R"(["",null])");
    EXPECT_EQ(HedgingConfigJson::DeserializeTextArray(R"(["",null])"), texts);

    const std::vector<std::optional<std::string>> addresses{"mt4.example.com:443", "10.0.0.1"};
    EXPECT_EQ(HedgingConfigJson::DeserializeTextArray(HedgingConfigJson::SerializeTextArray(addresses)), addresses);
    EXPECT_EQ(HedgingConfigJson::SerializeTextArray({}), "[]");

    // Only texts and null may be elements: numbers are not converted. An object as root and a
    // trailing comma are refused as well.
    EXPECT_THROW((void)HedgingConfigJson::DeserializeTextArray("[1]"), ConfigJsonException);
    EXPECT_THROW((void)HedgingConfigJson::DeserializeTextArray("{}"), ConfigJsonException);
    EXPECT_THROW((void)HedgingConfigJson::DeserializeTextArray("[\"a\",]"), ConfigJsonException);
}

TEST(HedgingConfigJsonCompatibilityTest, SnapshotsWithoutTheGuardFlagRunWithTheGuardOn) {
    struct Case {
        const char* Name;
        std::string Json;
        bool Declares;
    };
    const std::string& s = SampleJson();
    // The comma goes together with the member, so the text stays valid JSON.
    const std::string withoutFlag = Replace(s, "\"entryQualityGuardEnabled\":true,", "");
    // What counts is whether the key is there, not its value, so false and null both count as
    // declared. An entryRule that is present but null has no flag and gives false. Without any
    // entryRule, or with a root that is no object, the answer is true, which means there is
    // nothing to switch on.
    const Case cases[] = {
        {"flag present", s, true},
        {"flag missing", withoutFlag, false},
        {"flag false", Replace(s, "\"entryQualityGuardEnabled\":true", "\"entryQualityGuardEnabled\":false"), true},
        {"flag null", Replace(s, "\"entryQualityGuardEnabled\":true", "\"entryQualityGuardEnabled\":null"), true},
        {"names in other letter cases",
         Replace(Replace(s, "\"entryRule\"", "\"EntryRule\""), "\"entryQualityGuardEnabled\"", "\"EntryQualityGuardEnabled\""),
         true},
        {"no entry rule", R"({"accounts":{}})", true},
        {"entry rule not an object", R"({"entryRule":null})", false},
        {"root not an object", "[1,2]", true},
        {"root null", "null", true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        EXPECT_EQ(HedgingConfigJsonCompatibility::DeclaresEntryQualityGuard(testCase.Json), testCase.Declares);
    }

    // Plain reading gives false; the repair switches the guard on and changes nothing else.
    const HedgingConfig read = Read(withoutFlag);
    EXPECT_FALSE(read.EntryRule->EntryQualityGuardEnabled);
    // The configuration alone cannot show whether false was written or merely left over from a
    // missing key. The original text is therefore passed along with it.
    const HedgingConfig repaired = HedgingConfigJsonCompatibility::NormalizeConfigSnapshot(read, withoutFlag);
    EXPECT_TRUE(repaired.EntryRule->EntryQualityGuardEnabled);
    HedgingConfig expected = read;
    expected.EntryRule->EntryQualityGuardEnabled = true;
    // Plain equality works here, unlike after a read: both values were copied from the same
    // configuration and share its event list.
    EXPECT_EQ(repaired, expected);

    HedgingConfig flagOff = SampleConfig();
    flagOff.EntryRule->EntryQualityGuardEnabled = false;
    const std::string flagOffJson = HedgingConfigJson::Serialize(flagOff);
    // A flag written as false is a decision and stays off.
    EXPECT_EQ(HedgingConfigJsonCompatibility::NormalizeConfigSnapshot(flagOff, flagOffJson), flagOff);

    // No entry rule to copy: returned unchanged.
    HedgingConfig noEntryRule = SampleConfig();
    noEntryRule.EntryRule.reset();
    EXPECT_EQ(HedgingConfigJsonCompatibility::NormalizeConfigSnapshot(noEntryRule, R"({"entryRule":{}})"), noEntryRule);

    // The configuration itself is usable, but the text is cut off, and that is reported and not
    // ignored.
    EXPECT_THROW((void)HedgingConfigJsonCompatibility::NormalizeConfigSnapshot(read, "{\"entryRule\":"),
                 ConfigJsonException);
}

// Every read of a damaged document either fails with ConfigJsonException or yields a
// configuration the validator can examine without touching an absent record.
TEST(HedgingConfigJsonTest, DamagedDocumentsNeverCrashTheReaderOrTheValidator) {
    const std::string& s = SampleJson();
    std::vector<std::string> corpus;
    // All prefixes from the empty text up to one character short of the whole, as an interrupted
    // write would leave them.
    for (std::size_t length = 0; length < s.size(); ++length) corpus.push_back(s.substr(0, length));
    const char replacements[] = {'{', '}', '[', ']', '"', ',', ':', '0', '-', '.', 'e', 'n', ' ', '\\', '\0', '\xFF'};
    // Every fourth position gets 16 replacements and one deletion. The replacements are mostly
    // characters with a meaning in JSON, plus a zero byte and FF, which is never valid UTF-8.
    for (std::size_t at = 0; at < s.size(); at += 4) {
        for (const char c : replacements) {
            std::string damaged = s;
            damaged[at] = c;
            corpus.push_back(damaged);
        }
        corpus.push_back(s.substr(0, at) + s.substr(at + 1));
    }
    // Extreme nesting must be refused by the depth limit before it can use up the stack. This text
    // and the next never close what they open; the one after is properly closed and so fails on
    // depth alone.
    corpus.push_back(std::string(200000, '['));
    corpus.push_back(std::string(100000, '{') + "\"a\":");
    corpus.push_back("{\"accounts\":" + std::string(5000, '[') + std::string(5000, ']') + "}");
    // All eight root keys are present, so this text is readable although every record is absent.
    // It takes the validator and the writer through a configuration with nothing in it.
    corpus.push_back(R"({"accounts":null,"instrument":null,"execution":null,"entryRule":null,"closeRule":null,"survivorRule":null,"eventLegC":null,"marketProtection":null})");
    // Must stay the last entry, because the end of the test reads corpus.back(). The root records
    // exist here but are nearly empty, so the nested ones are absent.
    corpus.push_back(R"({"accounts":{},"instrument":{},"execution":{},"entryRule":{},"closeRule":{"mode":2,"automatic":{}},"survivorRule":{},"eventLegC":{"enabled":true,"trigger":{}},"marketProtection":{}})");

    std::size_t readable = 0;
    for (const auto& document : corpus) {
        try {
            const auto config = HedgingConfigJson::DeserializeConfig(document);
            // A document that reads as null has nothing to validate or write, and it does not
            // count as readable.
            if (!config) continue;
            // Counted before the calls below, so a document counts as soon as it was read. Any
            // exception other than ConfigJsonException leaves the loop and fails the test.
            ++readable;
            (void)Deciders::ConfigValidator::Validate(*config);
            (void)HedgingConfigJson::Serialize(*config);
            (void)HedgingConfigJsonCompatibility::NormalizeConfigSnapshot(*config, document);
        } catch (const ConfigJsonException&) {
        }
    }
    // The two documents added last are readable by themselves, so more than 2 proves that at least
    // one damaged sample was read as well.
    EXPECT_GT(readable, 2u);  // the corpus also reaches the validator

    const auto empties = Read(corpus.back());
    const auto result = Deciders::ConfigValidator::Validate(empties);
    // An assertion, since front() on an empty list would be undefined behaviour.
    ASSERT_FALSE(result.Issues().empty());
    EXPECT_EQ(result.Issues().front().Code, "ConfigIncomplete");
}

} // namespace
} // namespace Norv::Vorerev::Engine
