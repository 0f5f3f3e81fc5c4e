/*
 * Checks how the Logging:RollingFile settings become options: the defaults, the parsing of each
 * key, the error for a value that does not parse, and the lower limit of the queue. Most tests go
 * through BindFrom, which builds a configuration from pairs in memory, takes the section, binds it
 * and then post-configures it with /default/logs as the fallback folder. Plain Bind is called
 * once, to show that the fallback belongs to the second step.
 */
#include "Norv/Base/Configuration.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileLoggerOptions.h"

#include <gtest/gtest.h>

namespace {

using Norv::Base::Configuration;
using Norv::Base::LogLevel;
using Norv::Vorerev::App::Services::Logging::RollingFileLoggerOptions;

// The pairs are only views, so the text behind them must live until the call returns.
RollingFileLoggerOptions BindFrom(std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    return RollingFileLoggerOptions::BindAndPostConfigure(
        Configuration::FromValues(values).GetSection(RollingFileLoggerOptions::SectionName), "/default/logs");
}

TEST(RollingFileLoggerOptionsTests, DefaultsWhenTheSectionIsMissing) {
    const auto options = BindFrom({});
    // Only the directory depends on what BindFrom passes in; the other values are the options' own
    // defaults.
    EXPECT_EQ(options.Directory, "/default/logs");
    EXPECT_EQ(options.FilePattern, "app-{0}.log");
    EXPECT_EQ(options.MinimumLevel, LogLevel::Information);
    EXPECT_EQ(options.QueueCapacity, 1024);
    EXPECT_FALSE(options.MirrorToConsole);
}

// Keys match in any letter case, the number and the flag may have blanks around them, a leading
// plus is accepted, and a key no option uses is passed over without an error.
TEST(RollingFileLoggerOptionsTests, BindsEachKeyByItsRule) {
    const auto options = BindFrom({{"Logging:RollingFile:directory", "/var/tmp/x"},
                                   {"Logging:RollingFile:FILEPATTERN", "trace-{0}.txt"},
                                   {"Logging:RollingFile:MinimumLevel", "warning"},
                                   {"Logging:RollingFile:QueueCapacity", " +128 "},
                                   {"Logging:RollingFile:MirrorToConsole", " TRUE "},
                                   {"Logging:RollingFile:Unknown", "ignored"}});
    EXPECT_EQ(options.Directory, "/var/tmp/x");
    EXPECT_EQ(options.FilePattern, "trace-{0}.txt");
    EXPECT_EQ(options.MinimumLevel, LogLevel::Warning);
    EXPECT_EQ(options.QueueCapacity, 128);
    EXPECT_TRUE(options.MirrorToConsole);

    // A level may also be given as its number, where 4 is Error.
    EXPECT_EQ(BindFrom({{"Logging:RollingFile:MinimumLevel", "4"}}).MinimumLevel, LogLevel::Error);
    // Empty values leave the defaults, except the texts, which are taken as they stand.
    const auto empty = BindFrom({{"Logging:RollingFile:MinimumLevel", ""},
                                 {"Logging:RollingFile:QueueCapacity", ""},
                                 {"Logging:RollingFile:MirrorToConsole", ""},
                                 {"Logging:RollingFile:FilePattern", ""}});
    EXPECT_EQ(empty.MinimumLevel, LogLevel::Information);
    EXPECT_EQ(empty.QueueCapacity, 1024);
    EXPECT_EQ(empty.FilePattern, "");
}

TEST(RollingFileLoggerOptionsTests, ABlankDirectoryBecomesTheDefaultOne) {
    for (const char* blank : {"", "   ", "\t"}) {
        EXPECT_EQ(BindFrom({{"Logging:RollingFile:Directory", blank}}).Directory, "/default/logs") << '"' << blank << '"';
    }
    // Without post-configuration the text stands as given.
    EXPECT_EQ(RollingFileLoggerOptions::Bind(
                  Configuration::FromValues({{"Directory", "  "}}))
                  .Directory,
              "  ");
}

TEST(RollingFileLoggerOptionsTests, AValueThatDoesNotParseNamesItsPathAndType) {
    struct Case {
        const char* Key;
        const char* Value;
        const char* Message;
    };
    // 99999999999 is all digits but above the 32-bit limit of 2147483647, so it fails with the
    // same message as "lots" instead of being cut to fit.
    const Case cases[] = {
        {"QueueCapacity", "lots", "Failed to convert configuration value 'lots' at 'Logging:RollingFile:QueueCapacity' to type 'System.Int32'."},
        {"QueueCapacity", "99999999999", "Failed to convert configuration value '99999999999' at 'Logging:RollingFile:QueueCapacity' to type 'System.Int32'."},
        {"MirrorToConsole", "yes", "Failed to convert configuration value 'yes' at 'Logging:RollingFile:MirrorToConsole' to type 'System.Boolean'."},
        {"MinimumLevel", "Verbose", "Failed to convert configuration value 'Verbose' at 'Logging:RollingFile:MinimumLevel' to type 'LogLevel'."},
    };
    for (const auto& c : cases) {
        const std::string key = std::string("Logging:RollingFile:") + c.Key;
        try {
            BindFrom({{key, c.Value}});
            ADD_FAILURE() << c.Value << " was accepted";
        } catch (const Norv::Base::InvalidOperationException& error) {
            EXPECT_EQ(error.Message(), c.Message);
            // The parse failure is kept as the inner exception, so the cause is not lost behind
            // the message about the path.
            EXPECT_TRUE(error.InnerException() != nullptr) << c.Value;
        }
    }
}

// The limit is applied when the effective value is asked for: 10 gives 64, 65 stays 65. Negative
// numbers have to be raised before the change to std::size_t, since -1 converted first would
// become a huge capacity.
TEST(RollingFileLoggerOptionsTests, TheQueueNeverHoldsFewerThan64) {
    RollingFileLoggerOptions options;
    for (const auto& [requested, effective] : {std::pair{10, 64}, {0, 64}, {-1, 64}, {64, 64}, {65, 65}, {1024, 1024}}) {
        options.QueueCapacity = requested;
        EXPECT_EQ(options.EffectiveQueueCapacity(), static_cast<std::size_t>(effective)) << requested;
    }
}

} // namespace
