#include "Norv/Vorerev/App/Services/Diagnostics/SentryPiiScrubber.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::Vorerev::App::Services::Diagnostics;

struct ScrubCase {
    const char* Text;
    const char* Expected;
    // The home directory the text is scrubbed against; none by default.
    const char* Home = "";
};

class ScrubTable : public ::testing::TestWithParam<ScrubCase> {};

TEST_P(ScrubTable, ReplacesEachPatternInTurn) {
    EXPECT_EQ(SentryPiiScrubber::Scrub(GetParam().Text, GetParam().Home), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, ScrubTable,
    ::testing::Values(
        ScrubCase{R"(C:\Users\alice\AppData\x)", R"(C:\Users\[redacted]\AppData\x)"},
        // A folder name with a blank goes whole when a separator follows it.
        ScrubCase{R"(open "c:\users\Bob Smith\a.txt")", R"(open "C:\Users\[redacted]\a.txt")"},
        ScrubCase{R"(C:/Users/ann/x)", R"(C:/Users/[redacted]/x)"},
        // Escaped as in a JSON text: the escapes stay valid.
        ScrubCase{R"({"path":"C:\\Users\\Ann Lee\\x"})", R"({"path":"C:\\Users\\[redacted]\\x"})"},
        // Without a separator after it, the words after a blank are the message's, not the name.
        ScrubCase{R"(C:\Users\bob is gone; see /tmp/x)", R"(C:\Users\[redacted] is gone; see /tmp/x)"},
        ScrubCase{"account 0123456789abcdef0123456789ABCDEF failed", "account [redacted-id] failed"},
        ScrubCase{"account 01234567-89ab-cdef-0123-456789abcdef kept", "account 01234567-89ab-cdef-0123-456789abcdef kept"},
        // 33 digits are not an id standing as a word.
        ScrubCase{"x 0123456789abcdef0123456789abcdef0 y", "x 0123456789abcdef0123456789abcdef0 y"},
        ScrubCase{"to 0x52908400098527886E0F7030069857D2E4169EE7.", "to [redacted-wallet]."},
        ScrubCase{"/home/alice/.local/share/vorerev/logs", "/home/[redacted]/.local/share/vorerev/logs"},
        ScrubCase{"'/home/bob and \"/home/carol\"", "'/home/[redacted] and \"/home/[redacted]\""},
        ScrubCase{"/home/Ann Lee/x", "/home/[redacted]/x"},
        ScrubCase{"/homework/a stays", "/homework/a stays"},
        // Bearer tokens and JSON web tokens.
        ScrubCase{"sent Bearer abc.DEF-123_~+/= now", "sent Bearer [redacted-token] now"},
        ScrubCase{"bearer\tq1w2e3", "bearer\t[redacted-token]"},
        ScrubCase{"Bearers carry things", "Bearers carry things"},
        ScrubCase{"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl-_x ok", "jwt [redacted-token] ok"},
        ScrubCase{"eyJhbGciOiJub25lIn0.eyJ4IjoxfQ.", "[redacted-token]"},
        ScrubCase{"version eyJ.1.2", "version eyJ.1.2"},
        // Values after secret-sounding keys, in each form.
        ScrubCase{"login password=hunter2 failed", "login password=[Redacted]"},
        ScrubCase{"passwd: s3cr3t; retry", "passwd: [Redacted]"},
        ScrubCase{"client_secret = abc&x=1", "client_secret = [Redacted]"},
        ScrubCase{"GET /cb?state=1&access_token=abc&next=2", "GET /cb?state=1&access_token=[Redacted]&next=2"},
        ScrubCase{R"({"refreshToken":"a\"b","user":"x"})", R"({"refreshToken":"[Redacted]","user":"x"})"},
        ScrubCase{R"({ "password" : "p w" })", R"({ "password" : "[Redacted]" })"},
        ScrubCase{R"(body {\"access_token\":\"abc\"})", R"(body {\"access_token\":\"[Redacted]\"})"},
        ScrubCase{"Authorization: Basic dXNlcjpwYXNz", "Authorization: [Redacted]"},
        ScrubCase{"Authorization: Bearer abc.def", "Authorization: [Redacted]"},
        ScrubCase{"X-Auth-Token: 12345 next", "X-Auth-Token: [Redacted]"},
        ScrubCase{"TOKEN='x y' end", "TOKEN='[Redacted]' end"},
        ScrubCase{"secret=\"never closed", "secret=\"[Redacted]"},
        // A secret's whole value, whatever it holds, for every spelling of its key.
        ScrubCase{"password = p@ss;w0rd!", "password = [Redacted]"},
        ScrubCase{"Password: correct horse battery", "Password: [Redacted]"},
        ScrubCase{"PASSWORD=Hunter2 Hunter2", "PASSWORD=[Redacted]"},
        ScrubCase{"pwd=s3 cr3t", "pwd=[Redacted]"},
        ScrubCase{"DB_PWD: x;y", "DB_PWD: [Redacted]"},
        ScrubCase{"pass=a&b c", "pass=[Redacted]"},
        ScrubCase{"smtpPass: one two", "smtpPass: [Redacted]"},
        ScrubCase{"passphrase=one two three", "passphrase=[Redacted]"},
        ScrubCase{"api_key=k-1;k-2", "api_key=[Redacted]"},
        ScrubCase{"apikey: abc def", "apikey: [Redacted]"},
        ScrubCase{"X-Api-Key: abc123 tail", "X-Api-Key: [Redacted]"},
        ScrubCase{"Cookie: session=abc; theme=dark", "Cookie: [Redacted]"},
        ScrubCase{"set-cookie: id=1; Path=/; HttpOnly", "set-cookie: [Redacted]"},
        ScrubCase{"password=a b  \nnext line", "password=[Redacted]  \nnext line"},
        ScrubCase{"sent \"password=a b\" to x", "sent \"password=[Redacted]\" to x"},
        ScrubCase{R"({"apiKey":"a\"b c","n":1})", R"({"apiKey":"[Redacted]","n":1})"},
        ScrubCase{R"({"PWD": 12345, "n": 1})", R"({"PWD": [Redacted], "n": 1})"},
        ScrubCase{R"({"Passphrase" : "x y"})", R"({"Passphrase" : "[Redacted]"})"},
        ScrubCase{R"(body {\"pass\":\"a b\"})", R"(body {\"pass\":\"[Redacted]\"})"},
        // A query's value cannot hold its separators: the rest of the address stays.
        ScrubCase{"GET /login?user=bob&pwd=a%20b&next=1", "GET /login?user=bob&pwd=[Redacted]&next=1"},
        ScrubCase{"GET /k?apikey=x#top", "GET /k?apikey=[Redacted]#top"},
        // A short key word inside another word names no secret.
        ScrubCase{"bypass=1 compass: north; tests passed: 5", "bypass=1 compass: north; tests passed: 5"},
        // Code and plain words are not assignments.
        ScrubCase{"Norv::Auth::TokenStore::Load failed", "Norv::Auth::TokenStore::Load failed"},
        ScrubCase{"token == null; token expired", "token == null; token expired"},
        ScrubCase{"password:", "password:"},
        // E-mail addresses.
        ScrubCase{"mail bob.smith+tag@mail.example.co.uk now", "mail [redacted-email] now"},
        ScrubCase{"<ann@example.com>, ann_2@ex-ample.org.", "<[redacted-email]>, [redacted-email]."},
        ScrubCase{"user@localhost and @handle stay", "user@localhost and @handle stay"},
        // The user's own home directory, whatever its name and wherever it stands, becomes "~".
        ScrubCase{"cannot read /srv/people/Jane Q/cfg", "cannot read ~/cfg", "/srv/people/Jane Q"},
        ScrubCase{"cwd is /srv/people/Jane Q.", "cwd is ~.", "/srv/people/Jane Q/"},
        ScrubCase{"/srv/people/Jane Quinn/x", "/srv/people/Jane Quinn/x", "/srv/people/Jane Q"},
        ScrubCase{"d:/profiles/JQ/app.log", "~/app.log", R"(D:\Profiles\jq)"},
        ScrubCase{R"(saved to C:\Users\John Smith)", R"(saved to ~)", R"(C:\Users\John Smith)"},
        ScrubCase{"at /home/John Smith", "at ~", "/home/John Smith"},
        ScrubCase{"log /home/ann/.local/share/Norv/vorerev/logs, not /home/bob/x", "log ~/.local/share/Norv/vorerev/logs, not /home/[redacted]/x", "/home/ann"},
        // The sign-in pairing code, under each of the names it travels by.
        ScrubCase{"GET /v1/device-login/status?pairingCode=ABCD-EF23 200", "GET /v1/device-login/status?pairingCode=[Redacted] 200"},
        ScrubCase{"open http://127.0.0.1:3000/device?code=ABCD-EF23&x=1", "open http://127.0.0.1:3000/device?code=[Redacted]&x=1"},
        ScrubCase{R"({"pairingCode":"ABCD-EF23","expiresAt":1})", R"({"pairingCode":"[Redacted]","expiresAt":1})"},
        ScrubCase{"PairingCode = ABCD-EF23", "PairingCode = [Redacted]"},
        ScrubCase{"pairing_code: ABCD-EF23", "pairing_code: [Redacted]"},
        ScrubCase{"Pairing code: ABCD-EF23", "Pairing code: [Redacted]"},
        ScrubCase{"user_code=ABCD-EF23", "user_code=[Redacted]"},
        ScrubCase{"the pairing expired; error code: 42", "the pairing expired; error code: 42"},
        ScrubCase{"root is / only", "root is / only", "/"},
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

TEST(SentryPiiScrubberTests, ProcessScrubsTheEventsOwnTextsAndLeavesItsTrailAndUser) {
    SentryEvent event;
    event.Message = SentryMessage{R"(read C:\Users\alice\x)", "id 0123456789abcdef0123456789abcdef"};
    event.Extra["user_message"] = "my folder is /home/alice/data, mail me at a@b.example";
    event.Extra["count"] = 42;
    event.Extra["sessionToken"] = 7;
    event.Tags["authToken"] = "anything";
    event.Tags["region"] = "eu 0123456789abcdef0123456789abcdef";
    event.Tags["empty"] = std::nullopt;
    event.Exceptions.push_back({"Norv::Base::IOException", "Failed writing audit entry to '/home/alice/logs/a.log'"});
    event.Exceptions.push_back({"Norv::Auth::AuthApiException", "refused: password=hunter2"});
    // Recorded (and scrubbed) before; the event does not scan it again.
    SentryBreadcrumb crumb;
    crumb.Message = "as recorded /home/alice";
    event.Breadcrumbs.push_back(std::make_shared<const SentryBreadcrumb>(crumb));
    // The support upload's contact address is sent on purpose.
    event.User = SentryUser{"contact@example.com"};

    ASSERT_EQ(SentryPiiScrubber::Process(&event), &event);

    EXPECT_EQ(event.Message->Raw, R"(read C:\Users\[redacted]\x)");
    EXPECT_EQ(event.Message->Formatted, "id [redacted-id]");
    EXPECT_EQ(event.Extra["user_message"], "my folder is /home/[redacted]/data, mail me at [redacted-email]");
    EXPECT_EQ(event.Extra["count"], 42);
    EXPECT_EQ(event.Extra["sessionToken"], "[Redacted]");
    EXPECT_EQ(event.Tags["authToken"], "[Redacted]");
    EXPECT_EQ(event.Tags["region"], "eu [redacted-id]");
    EXPECT_EQ(event.Tags["empty"], std::nullopt);
    EXPECT_EQ(event.Exceptions[0].Value, "Failed writing audit entry to '/home/[redacted]/logs/a.log'");
    EXPECT_EQ(event.Exceptions[1].Value, "refused: password=[Redacted]");
    EXPECT_EQ(event.Breadcrumbs[0]->Message, "as recorded /home/alice");
    EXPECT_EQ(event.User->Email, "contact@example.com");

    EXPECT_EQ(SentryPiiScrubber::Process(nullptr), nullptr);
}

TEST(SentryPiiScrubberTests, ABreadcrumbIsScrubbedAsItIsRecorded) {
    SentryBreadcrumb crumb;
    crumb.Message = R"(Copying C:\Users\alice\state.db)";
    crumb.Data["detail"] = "attempt=3 ex=/home/alice/x token=abc";
    crumb.Data["refresh_token"] = "abc";
    SentryPiiScrubber::ScrubBreadcrumb(crumb);
    EXPECT_EQ(crumb.Message, R"(Copying C:\Users\[redacted]\state.db)");
    EXPECT_EQ(crumb.Data["detail"], "attempt=3 ex=/home/[redacted]/x token=[Redacted]");
    EXPECT_EQ(crumb.Data["refresh_token"], "[Redacted]");
}

TEST(SentryPiiScrubberTests, TheOneArgumentScrubUsesThisProcesssHome) {
    const std::string& home = SentryPiiScrubber::HomeDirectory();
    if (home.size() < 2) {
        GTEST_SKIP() << "no home directory in this environment";
    }
    const std::string scrubbed = SentryPiiScrubber::Scrub("open " + home + "/x failed");
    EXPECT_EQ(scrubbed.find(home + "/x"), std::string::npos) << scrubbed;
    EXPECT_TRUE(scrubbed.starts_with("open ")) << scrubbed;
    EXPECT_TRUE(scrubbed.ends_with("/x failed")) << scrubbed;
}

} // namespace
