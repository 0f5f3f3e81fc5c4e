#include "Norv/Vorerev/App/Services/Diagnostics/SentryPiiScrubber.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::Vorerev::App::Services::Diagnostics;

struct ScrubCase {
    const char* Text;
    const char* Expected;
};

class ScrubTable : public ::testing::TestWithParam<ScrubCase> {};

TEST_P(ScrubTable, ReplacesEachPatternInTurn) {
    EXPECT_EQ(SentryPiiScrubber::Scrub(GetParam().Text), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, ScrubTable,
    ::testing::Values(
        ScrubCase{R"(C:\Users\alice\AppData\x)", R"(C:\Users\[redacted]\AppData\x)"},
        ScrubCase{R"(open "c:\users\Bob Smith\a.txt")", R"(open "C:\Users\[redacted] Smith\a.txt")"},
        ScrubCase{"account 0123456789abcdef0123456789ABCDEF failed", "account [redacted-id] failed"},
        ScrubCase{"account 01234567-89ab-cdef-0123-456789abcdef kept", "account 01234567-89ab-cdef-0123-456789abcdef kept"},
        // 33 digits are not an id standing as a word.
        ScrubCase{"x 0123456789abcdef0123456789abcdef0 y", "x 0123456789abcdef0123456789abcdef0 y"},
        ScrubCase{"to 0x52908400098527886E0F7030069857D2E4169EE7.", "to [redacted-wallet]."},
        ScrubCase{"/home/alice/.local/share/vorerev/logs", "/home/[redacted]/.local/share/vorerev/logs"},
        ScrubCase{"'/home/bob and \"/home/carol\"", "'/home/[redacted] and \"/home/[redacted]\""},
        ScrubCase{"/homework/a stays", "/homework/a stays"},
        ScrubCase{"", ""},
        ScrubCase{"nothing to hide", "nothing to hide"}));

TEST(SentryPiiScrubberTests, AVeryLongFolderNameIsScrubbedWithoutExhaustingTheStack) {
    const std::string name(400000, 'a');
    EXPECT_EQ(SentryPiiScrubber::Scrub("/home/" + name + "/x"), "/home/[redacted]/x");
    EXPECT_EQ(SentryPiiScrubber::Scrub(R"(C:\Users\)" + name), R"(C:\Users\[redacted])");
    EXPECT_EQ(SentryPiiScrubber::Scrub(R"(C:\Users\)"), R"(C:\Users\)");
    EXPECT_EQ(SentryPiiScrubber::Scrub("/home/"), "/home/");
}

TEST(SentryPiiScrubberTests, SensitiveKeysIgnoreLetterCase) {
    for (const char* key : {"X-Auth-Token", "userPassword", "vaultKey", "APIKEY", "Authorization", "db_secret",
                            "credentials"}) {
        EXPECT_TRUE(SentryPiiScrubber::IsSensitiveKey(key)) << key;
    }
    for (const char* key : {"region", "user_message", "api_key_id", "pass"}) {
        EXPECT_FALSE(SentryPiiScrubber::IsSensitiveKey(key)) << key;
    }
}

TEST(SentryPiiScrubberTests, ProcessScrubsMessageExtrasTagsExceptionsAndBreadcrumbs) {
    SentryEvent event;
    event.Message = SentryMessage{R"(read C:\Users\alice\x)", "id 0123456789abcdef0123456789abcdef"};
    event.Extra["user_message"] = "my folder is /home/alice/data";
    event.Extra["count"] = 42;
    event.Extra["sessionToken"] = 7;
    event.Tags["authToken"] = "anything";
    event.Tags["region"] = "eu 0123456789abcdef0123456789abcdef";
    event.Tags["empty"] = std::nullopt;
    event.Exceptions.push_back({"Norv::Base::IOException", "Failed writing audit entry to '/home/alice/logs/a.log'"});
    SentryBreadcrumb crumb;
    crumb.Message = R"(Copying C:\Users\alice\state.db)";
    crumb.Data["detail"] = "attempt=3 ex=/home/alice/x";
    crumb.Data["refresh_token"] = "abc";
    event.Breadcrumbs.push_back(crumb);

    ASSERT_EQ(SentryPiiScrubber::Process(&event), &event);

    EXPECT_EQ(event.Message->Raw, R"(read C:\Users\[redacted]\x)");
    EXPECT_EQ(event.Message->Formatted, "id [redacted-id]");
    EXPECT_EQ(event.Extra["user_message"], "my folder is /home/[redacted]/data");
    EXPECT_EQ(event.Extra["count"], 42);
    EXPECT_EQ(event.Extra["sessionToken"], "[Redacted]");
    EXPECT_EQ(event.Tags["authToken"], "[Redacted]");
    EXPECT_EQ(event.Tags["region"], "eu [redacted-id]");
    EXPECT_EQ(event.Tags["empty"], std::nullopt);
    EXPECT_EQ(event.Exceptions[0].Value, "Failed writing audit entry to '/home/[redacted]/logs/a.log'");
    EXPECT_EQ(event.Breadcrumbs[0].Message, R"(Copying C:\Users\[redacted]\state.db)");
    EXPECT_EQ(event.Breadcrumbs[0].Data["detail"], "attempt=3 ex=/home/[redacted]/x");
    EXPECT_EQ(event.Breadcrumbs[0].Data["refresh_token"], "[Redacted]");

    EXPECT_EQ(SentryPiiScrubber::Process(nullptr), nullptr);
}

} // namespace
