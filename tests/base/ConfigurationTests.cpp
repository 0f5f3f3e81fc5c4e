/*
 * Covers the way from JSON text to typed options. ParseJsonConfiguration, or the file loader,
 * turns text into a tree of string values addressed by colon-separated paths without regard to
 * letter case, and reports trouble in a result object instead of throwing. OptionsBinder then
 * converts those strings into members that already hold defaults, and it does throw when a present
 * value can't be converted. The last test checks which texts count as absolute addresses, both
 * directly and through the binder.
 */
#include "Norv/Base/AbsoluteUri.h"
#include "Norv/Base/ConfigurationLoadResult.h"
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/OptionsBinder.h"
#include "Norv/Base/Text.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Testing/HostileJson.h"
#include "Norv/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace Norv::Base;
using Norv::Testing::TempDir;

namespace {

// For texts that must parse. A failed parse is recorded with its error text, but the configuration
// is still returned and the test goes on.
Configuration Parse(std::string_view json) {
    auto result = ParseJsonConfiguration(json);
    EXPECT_TRUE(result.Ok()) << result.Error.value_or("");
    return result.Config;
}

// Shared by the path and section tests. The odd numbers are there to show that values are not
// passed through a numeric type: 0.10 must keep its last zero and the 30-digit integer would not
// fit in 64 bits. Adding a key under Mt4 also changes the child list expected further down.
const char* const Settings = R"({
  // comments are allowed
  "VorerevClient": { "ApiBaseUrl": "https://api.example.com/", "ClientName": "" },
  "Platforms": { "Mt4": { "ConnectTimeout": "00:00:30", "MaxVolume": 0.10, "Retries": 3,
                          "Big": 123456789012345678901234567890, "Ratio": 1e-3, "Neg": -5,
                          "Enabled": true, "Off": false, "Nothing": null,
                          "Addresses": ["a.example:443", "b.example:443"] } },
  "Logging": { "LogLevel": { "Default": "Information", "Norv.Vorerev": "Debug" } }
})";

} // namespace

TEST(ConfigurationTests, PathsIgnoreLetterCaseAndValuesKeepTheirSourceText) {
    const Configuration config = Parse(Settings);
    // An empty optional means there is no value at that path, either because it is missing or
    // because it is a section. JSON null is different: it is present and reads as "", just like an
    // empty string. Booleans are the exception to the kept source text, since true becomes "True".
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"Platforms:Mt4:ConnectTimeout", "00:00:30"},
        {"platforms:MT4:connecttimeout", "00:00:30"},
        {"Platforms:Mt4:MaxVolume", "0.10"},
        {"Platforms:Mt4:Retries", "3"},
        {"Platforms:Mt4:Big", "123456789012345678901234567890"},
        {"Platforms:Mt4:Ratio", "1e-3"},
        {"Platforms:Mt4:Neg", "-5"},
        {"Platforms:Mt4:Enabled", "True"},
        {"Platforms:Mt4:Off", "False"},
        {"Platforms:Mt4:Nothing", ""},
        {"Platforms:Mt4:Addresses:1", "b.example:443"},
        {"VorerevClient:ClientName", ""},
        {"Platforms:Mt4", std::nullopt},  // a section, not a value
        {"Platforms:Mt4:Missing", std::nullopt},
        {"Nope:Deeper:Still", std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(config.GetValue(path), expected);
    }
}

TEST(ConfigurationTests, SectionsKnowTheirKeyPathAndChildren) {
    const Configuration config = Parse(Settings);
    // Asked for in lower case, yet Key and Path below report the spelling of the JSON text.
    const Configuration mt4 = config.GetSection("platforms:mt4");
    EXPECT_TRUE(mt4.Exists());
    EXPECT_EQ(mt4.Key(), "Mt4");             // the source's spelling
    EXPECT_EQ(mt4.Path(), "Platforms:Mt4");
    EXPECT_EQ(mt4["MaxVolume"].Path(), "Platforms:Mt4:MaxVolume");
    EXPECT_EQ(config.GetSection("Platforms").GetSection("Mt4").GetValue("Retries"), "3");

    // Looking up an absent section gives an empty object, not an error, so lookups can be chained
    // and Exists asked at the end. With no source spelling to take, Path repeats the requested
    // name.
    const Configuration missing = config.GetSection("State");
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(missing.Path(), "State");
    EXPECT_TRUE(missing.GetChildren().empty());
    EXPECT_FALSE(missing.GetSection("EnableWal").Exists());

    std::vector<std::string> keys;
    for (const auto& child : mt4.GetChildren()) {
        keys.push_back(child.Key());
    }
    // Children come sorted by key, not in source order: ConnectTimeout is written first in the
    // JSON but listed third.
    EXPECT_EQ(keys, (std::vector<std::string>{"Addresses", "Big", "ConnectTimeout", "Enabled", "MaxVolume", "Neg",
                                              "Nothing", "Off", "Ratio", "Retries"}));
}

TEST(ConfigurationTests, ArrayElementsAreOrderedByNumberNotByText) {
    std::string json = R"({"List":[)";
    // At least eleven elements are needed to show the difference, because sorting as text would
    // put "10" right after "1". Values are ten times the index, so the last one is 110.
    for (int i = 0; i < 12; ++i) {
        json += (i ? "," : "") + std::to_string(i * 10);
    }
    json += "]}";
    std::vector<std::string> keys;
    std::vector<std::string> values;
    for (const auto& child : Parse(json).GetSection("List").GetChildren()) {
        keys.push_back(child.Key());
        values.push_back(*child.Value());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    EXPECT_EQ(values.back(), "110");
}

TEST(ConfigurationTests, ObjectsWithKeysOfDifferentCaseMergeAndInMemoryValuesBuildTheSameTree) {
    // Two objects whose names differ in case are merged as long as their members don't collide. A
    // collision between plain values is an error, as the malformed cases show.
    const Configuration merged = Parse(R"({"Auth":{"A":1},"auth":{"B":2}})");
    EXPECT_EQ(merged.GetValue("AUTH:a"), "1");
    EXPECT_EQ(merged.GetValue("Auth:b"), "2");

    // Unlike JSON text, in-memory pairs may repeat a path.
    const Configuration memory = Configuration::FromValues({{"Auth:A", "1"}, {"auth:b", "2"}, {"Auth:A", "3"}});
    EXPECT_EQ(memory.GetValue("auth:a"), "3");  // the later pair wins
    // The first spelling of a shared section wins, so the pair given as "auth:b" is listed as
    // "Auth:b".
    EXPECT_EQ(memory.Flatten(), (std::vector<std::pair<std::string, std::string>>{{"Auth:A", "3"}, {"Auth:b", "2"}}));
}

TEST(ConfigurationTests, AHostileFileIsRefusedWithAReasonAndALargeOrdinaryOneIsRead) {
    for (const auto& c : Norv::Testing::HostileJsonCases()) {
        SCOPED_TRACE(c.Name);
        const auto result = ParseJsonConfiguration(c.Text, "appsettings.json");
        // Readable says whether the text must be accepted, so the list holds both kinds. A refusal
        // must also leave the configuration empty, and for nesting that is too deep the reason has
        // to name the limit of 64 levels.
        EXPECT_EQ(result.Ok(), c.Readable) << result.Error.value_or("");
        if (!c.Readable) {
            EXPECT_FALSE(result.Config.Exists());
        }
        if (c.TooDeep) {
            ASSERT_TRUE(result.Error);
            EXPECT_NE(result.Error->find("deeper than 64 levels"), std::string::npos) << *result.Error;
        }
    }
}

TEST(ConfigurationTests, MalformedTextGivesAnEmptyConfigurationAndAnError) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"truncated", R"({"Auth": {)"},
        {"not json", "hello"},
        {"empty", ""},
        {"root is an array", "[1,2]"},
        {"root is a number", "42"},
        {"trailing garbage", R"({"A":1} x)"},
        {"duplicate key ignoring case", R"({"Auth":{"Key":1,"KEY":2}})"},
        {"duplicate value key", R"({"A":1,"a":"x"})"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        // The second argument is the name used in error messages; a caller sees from it which
        // source was broken.
        const auto result = ParseJsonConfiguration(text, "appsettings.json");
        ASSERT_TRUE(result.Error.has_value());
        EXPECT_NE(result.Error->find("appsettings.json"), std::string::npos) << *result.Error;
        EXPECT_FALSE(result.Config.Exists());
        // Nothing read before the error may leak out. In {"A":1} x the member A is complete before
        // the stray text, and still it must not be found.
        EXPECT_FALSE(result.Config.GetValue("A").has_value());
    }
}

TEST(ConfigurationTests, ByteOrderMarkAndEmptyObjectAreFine) {
    // The three escaped bytes are the UTF-8 byte order mark, which must not become part of the
    // first token.
    EXPECT_EQ(Parse("\xEF\xBB\xBF{\"A\":\"x\"}").GetValue("a"), "x");
    // An empty object parses without error yet does not exist as a section, so success has to be
    // judged by Ok, not by Exists.
    EXPECT_FALSE(Parse("{}").Exists());
}

TEST(ConfigurationTests, FileIsOptionalButAnUnreadableOrBrokenOneIsReported) {
    TempDir dir;
    // A missing file counts as success with an empty configuration; FileFound is what tells it
    // from a file that was read.
    const auto missing = LoadJsonConfigurationFile(dir / "appsettings.json");
    EXPECT_TRUE(missing.Ok());
    EXPECT_FALSE(missing.FileFound);
    EXPECT_FALSE(missing.Config.Exists());

    const auto good = LoadJsonConfigurationFile(dir.WriteFile("good.json", R"({"State":{"EnableWal":true}})"));
    EXPECT_TRUE(good.Ok());
    EXPECT_TRUE(good.FileFound);
    EXPECT_EQ(good.Config.GetValue("state:enablewal"), "True");

    const auto broken = LoadJsonConfigurationFile(dir.WriteFile("broken.json", R"({"State":)"));
    ASSERT_FALSE(broken.Ok());
    EXPECT_NE(broken.Error->find("broken.json"), std::string::npos);
    EXPECT_FALSE(broken.Config.Exists());

    // A directory under the expected name can't be read as a file. It must be reported, not
    // mistaken for a missing optional file.
    std::filesystem::create_directories(dir / "folder.json");
    const auto folder = LoadJsonConfigurationFile(dir / "folder.json");
    EXPECT_FALSE(folder.Ok());
    EXPECT_FALSE(folder.Config.Exists());
}

// ---- options binding ----

namespace {

// One member for each kind of conversion the binder is asked to do. The initialisers are the
// defaults that must survive when a key is absent or empty, and several tests repeat them as
// literals, so change both together.
struct SampleOptions {
    std::string Name = "default-name";
    std::optional<std::string> Note;
    int QueueCapacity = 1024;
    std::int64_t Login = 0;
    bool MirrorToConsole = false;
    Decimal MaxVolume = Decimal::Parse("1.00");
    TimeSpan Timeout = TimeSpan::FromSeconds(15);
    LogLevel MinimumLevel = LogLevel::Information;
    std::string ApiBaseUrl = "http://127.0.0.1:8082/";
    std::string ClientName = "Vorerev Desktop";
};

// Binds the "Sample" section onto a fresh set of defaults. Each call in the chain writes through a
// reference into options and leaves the member alone when its key is absent. The two special
// binders also keep the default for text that is present but unusable: a relative address for
// ApiBaseUrl, a blank ClientName. A value that fails to convert throws out of this helper.
SampleOptions BindSample(const Configuration& config) {
    SampleOptions options;
    OptionsBinder(config.GetSection("Sample"))
        .Bind("Name", options.Name)
        .Bind("Note", options.Note)
        .Bind("QueueCapacity", options.QueueCapacity)
        .Bind("Login", options.Login)
        .Bind("MirrorToConsole", options.MirrorToConsole)
        .Bind("MaxVolume", options.MaxVolume)
        .Bind("Timeout", options.Timeout)
        .Bind("MinimumLevel", options.MinimumLevel)
        .BindAbsoluteUri("ApiBaseUrl", options.ApiBaseUrl)
        .BindNonBlank("ClientName", options.ClientName);
    return options;
}

} // namespace

TEST(OptionsBinderTests, AbsentKeysKeepTheDefaults) {
    const SampleOptions options = BindSample(Configuration());
    const SampleOptions defaults;
    EXPECT_EQ(options.Name, defaults.Name);
    EXPECT_EQ(options.Note, std::nullopt);
    EXPECT_EQ(options.QueueCapacity, 1024);
    // Compared as text because Decimal equality ignores the scale and would accept 1 for 1.00.
    EXPECT_EQ(options.MaxVolume.ToString(), "1.00");
    EXPECT_EQ(options.Timeout, TimeSpan::FromSeconds(15));
    EXPECT_EQ(options.ApiBaseUrl, defaults.ApiBaseUrl);
}

TEST(OptionsBinderTests, PresentValuesAreParsedWithTheInvariantRules) {
    // Section and member names differ in case from the ones bound, and the number and the boolean
    // carry spaces that must be trimmed. Both the quoted and the bare number forms are accepted.
    const auto config = Parse(R"({"sample": {
        "name": "", "NOTE": "n", "QueueCapacity": " -42 ", "Login": "9007199254740993",
        "MirrorToConsole": " TRUE ", "MaxVolume": 0.10, "Timeout": "1.02:03:04.5",
        "MinimumLevel": "warning", "ApiBaseUrl": "https://api.example.com/v1", "ClientName": "Custom" }})");
    const SampleOptions options = BindSample(config);
    EXPECT_EQ(options.Name, "");  // text is taken as it stands
    EXPECT_EQ(options.Note, "n");
    EXPECT_EQ(options.QueueCapacity, -42);
    // The value is 2^53 + 1, so a detour through double would give 9007199254740992.
    EXPECT_EQ(options.Login, 9007199254740993LL);  // beyond double's exact range
    EXPECT_TRUE(options.MirrorToConsole);
    EXPECT_EQ(options.MaxVolume.ToString(), "0.10");
    // In "1.02:03:04.5" the first point separates days from hours and the last one starts the
    // fraction of a second: 1 day, 2 h, 3 min, 4 s and 500 ms.
    EXPECT_EQ(options.Timeout, TimeSpan::FromDays(1) + TimeSpan::FromHours(2) + TimeSpan::FromMinutes(3) +
                                   TimeSpan::FromSeconds(4) + TimeSpan::FromMilliseconds(500));
    EXPECT_EQ(options.MinimumLevel, LogLevel::Warning);
    EXPECT_EQ(options.ApiBaseUrl, "https://api.example.com/v1");
    EXPECT_EQ(options.ClientName, "Custom");
}

TEST(OptionsBinderTests, EmptyValuesLeaveTypedMembersAndBlankTextKeepsANonBlankDefault) {
    // For converted members an empty value counts as not set. Plain text differs: the test above
    // shows an empty name replacing its default.
    const auto config = Configuration::FromValues({{"Sample:QueueCapacity", ""},
                                                   {"Sample:MirrorToConsole", ""},
                                                   {"Sample:Timeout", ""},
                                                   {"Sample:ClientName", " \t"},
                                                   {"Sample:MinimumLevel", ""}});
    const SampleOptions options = BindSample(config);
    EXPECT_EQ(options.QueueCapacity, 1024);
    EXPECT_FALSE(options.MirrorToConsole);
    EXPECT_EQ(options.Timeout, TimeSpan::FromSeconds(15));
    EXPECT_EQ(options.ClientName, "Vorerev Desktop");
    EXPECT_EQ(options.MinimumLevel, LogLevel::Information);
}

TEST(OptionsBinderTests, AValueThatDoesNotParseFailsWithThePathAndType) {
    struct Case {
        const char* Key;
        const char* Value;
        const char* Type;
    };
    // 2147483648 and 9223372036854775808 are one past the largest 32-bit and 64-bit signed values,
    // so they must fail instead of wrapping, and 1.5 must not be rounded to an integer. Type holds
    // the name expected in the message: .NET names for the built-in kinds, the bare name for the
    // enum.
    const std::vector<Case> cases = {
        {"QueueCapacity", "abc", "System.Int32"},
        {"QueueCapacity", "2147483648", "System.Int32"},
        {"QueueCapacity", "1.5", "System.Int32"},
        {"Login", "9223372036854775808", "System.Int64"},
        {"MirrorToConsole", "yes", "System.Boolean"},
        {"MaxVolume", "1,5x", "System.Decimal"},
        {"Timeout", "30 seconds", "System.TimeSpan"},
        {"MinimumLevel", "loud", "LogLevel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + "=" + c.Value);
        // A single key per case, so the failure can come from that member alone.
        const auto config = Configuration::FromValues({{std::string("Sample:") + c.Key, c.Value}});
        try {
            BindSample(config);
            // ADD_FAILURE is not fatal, so the remaining cases still run.
            ADD_FAILURE() << "expected InvalidOperationException";
        } catch (const InvalidOperationException& e) {
            EXPECT_EQ(e.Message(), std::string("Failed to convert configuration value '") + c.Value + "' at 'Sample:" +
                                       c.Key + "' to type '" + c.Type + "'.");
            // The original conversion error stays reachable behind the general message.
            EXPECT_TRUE(e.InnerException());
        }
    }
}

TEST(OptionsBinderTests, IntegerLimitsParse) {
    int value = 0;
    std::int64_t wide = 0;
    OptionsBinder(Configuration::FromValues({{"Min", "-2147483648"}, {"Max", "+2147483647"}, {"Wide", "-9223372036854775808"}}))
        .Bind("Min", value)
        .Bind("Wide", wide);
    EXPECT_EQ(value, std::numeric_limits<int>::min());
    EXPECT_EQ(wide, std::numeric_limits<std::int64_t>::min());
    // A leading plus is accepted. Since value still holds the minimum from above, a Bind that
    // wrote nothing would be noticed.
    OptionsBinder(Configuration::FromValues({{"Max", "+2147483647"}})).Bind("Max", value);
    EXPECT_EQ(value, std::numeric_limits<int>::max());
}

TEST(AbsoluteUriTests, OnlyAbsoluteAddressesReplaceTheDefault) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"https://api.example.com/v1", true},
        {"http://127.0.0.1:8082/", true},
        {"ws://127.0.0.1:3000/ws/desktop", true},
        {"wss://[::1]:3000/ws", true},
        {"  https://padded.example  ", true},
        {"https://user@host.example/path?q=1#f", true},
        {"mailto:support@example.com", true},
        {"custom+scheme:thing", true},
        {"", false},
        {"   ", false},
        {"api.example.com", false},
        {"/v1/relative", false},
        {"127.0.0.1:8082", false},
        {"http://", false},
        {"http:///path", false},
        {"https//missing-colon.example", false},
        {"http://host:99999/", false},
        {"http://host:port/", false},
        {"http://bad host/", false},
        {"1http://digit-first.example", false},
        {"https:relative-without-host", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(IsAbsoluteUri(text), expected);
        std::string target = "http://default.example/";
        OptionsBinder(Configuration::FromValues({{"Url", text}})).BindAbsoluteUri("Url", target);
        // An accepted address is stored without its padding; a refused one leaves the default and
        // does not throw.
        EXPECT_EQ(target, expected ? std::string(Norv::Base::Trim(text)) : "http://default.example/");
    }
}
