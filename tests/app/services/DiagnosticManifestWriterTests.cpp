/*
 * Checks the JSON and plain-text forms of a diagnostic manifest byte for byte, so that key order,
 * CR LF line ends, escaping and time formats cannot drift unnoticed. One fully filled sample
 * manifest feeds both golden comparisons, and the last test changes its truncation data and backup
 * method. An almost empty manifest covers empty lists and absent texts, and direct string calls
 * cover control characters and malformed UTF-8. Each test builds its own manifest or strings, so
 * the tests share no mutable state and can run in any order.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticManifestWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Norv::Base::Instant;
using namespace Norv::Vorerev::App::Services::Diagnostics;

// Adds a sub-second part that the calendar fields cannot carry. A second holds 10,000,000 ticks,
// so 1'234'500 extra ticks come out as .12345 and 5'000'000 as .5.
Instant At(int y, int mo, int d, int h, int mi, int s, std::int64_t extraTicks = 0) {
    return Instant::FromUtcTicks(Instant::FromUtc(y, mo, d, h, mi, s).UtcTicks() + extraTicks);
}

// Both golden texts depend on these values, so a change here must be matched in each text that
// prints the field. The contact e-mail is left unset, and the JSON golden text accordingly has no
// key for it.
DiagnosticManifest SampleManifest() {
    DiagnosticManifest m;
    m.GeneratedUtc = At(2025, 3, 4, 5, 6, 7, 1'234'500);
    m.AppVersion = "1.4.2";
    m.AssemblyVersion = "1.4.2+abc";
    m.QtRuntime = "Qt 6.4.2, GCC 12.2.0";
    m.OsDescription = "Linux 6.1.0 #1 SMP";
    m.OsArchitecture = "X64";
    m.ProcessArchitecture = "X64";
    m.RuntimeId = "linux-x64";
    m.Culture = "zh-CN";
    m.TimeZoneId = "Asia/Shanghai";
    m.ProcessUptimeSeconds = 3600;
    m.WorkingSetMb = 120;
    m.GcTotalMemoryMb = 40;
    // Packs the escaping cases into one value: three-byte characters, markup signs, both kinds of
    // quote, a backslash, a newline and a four-byte character that needs a surrogate pair in JSON.
    m.UserMessage = "\xE4\xB8\x8B\xE5\x8D\x95\xE5\xA4\xB1\xE8\xB4\xA5 <b>\"A&B\"</b> it's\\\n\xF0\x9F\x98\x80";
    ManifestBroker broker;
    broker.Id = "acc-1";
    broker.DisplayName = "Gold A";
    broker.Platform = "mt4";
    broker.Server = "Broker-Live";
    broker.ServerAddress = "10.0.0.1:443";
    broker.Login = "1001";
    broker.Enabled = true;
    broker.CreatedAt = At(2025, 3, 1, 0, 0, 0);
    // A single tick is the smallest step; it must print as .0000001, which proves that all seven
    // decimals survive.
    broker.UpdatedAt = At(2025, 3, 2, 0, 0, 0, 1);
    broker.ConnectionState = "Connected";
    m.Brokers.push_back(broker);
    // The third member stays empty, and the expected JSON object then holds only id and
    // captured_at.
    m.RecentSentryEventIds.push_back({"0123456789abcdef0123456789abcdef", At(2025, 3, 4, 5, 0, 0, 5'000'000), {}});
    m.Truncation = {true, 2, 14, {"audit: kept last 4 KB of audit-20250304.log"}};
    m.Excluded = {"tokens.db (auth token blob)", "vault.db",       "broker passwords", "OAuth tokens",
                  "Windows user paths",          "full env block", "state.db.bak"};
    m.StateDbBackupMethod = "sqlite-online-backup-api";
    m.WalMerged = true;
    return m;
}

TEST(DiagnosticManifestWriterTest, JsonMatchesTheGoldenText) {
    const std::string expected =
        "{\r\n"
        "  \"schema_version\": 1,\r\n"
        "  \"generated_utc\": \"2025-03-04T05:06:07.12345+00:00\",\r\n"
        "  \"app_version\": \"1.4.2\",\r\n"
        "  \"assembly_version\": \"1.4.2+abc\",\r\n"
        "  \"qt_runtime\": \"Qt 6.4.2, GCC 12.2.0\",\r\n"
        "  \"os_description\": \"Linux 6.1.0 #1 SMP\",\r\n"
        "  \"os_architecture\": \"X64\",\r\n"
        "  \"process_architecture\": \"X64\",\r\n"
        "  \"runtime_id\": \"linux-x64\",\r\n"
        "  \"culture\": \"zh-CN\",\r\n"
        "  \"time_zone_id\": \"Asia/Shanghai\",\r\n"
        "  \"process_uptime_seconds\": 3600,\r\n"
        "  \"working_set_mb\": 120,\r\n"
        "  \"gc_total_memory_mb\": 40,\r\n"
        "  \"user_message\": \"\\u4E0B\\u5355\\u5931\\u8D25 \\u003Cb\\u003E\\\"A\\u0026B\\\"\\u003C/b\\u003E "
        "it\\u0027s\\\\\\n\\uD83D\\uDE00\",\r\n"
        "  \"brokers\": [\r\n"
        "    {\r\n"
        "      \"id\": \"acc-1\",\r\n"
        "      \"display_name\": \"Gold A\",\r\n"
        "      \"platform\": \"mt4\",\r\n"
        "      \"server\": \"Broker-Live\",\r\n"
        "      \"server_address\": \"10.0.0.1:443\",\r\n"
        "      \"login\": \"1001\",\r\n"
        "      \"enabled\": true,\r\n"
        "      \"created_at\": \"2025-03-01T00:00:00+00:00\",\r\n"
        "      \"updated_at\": \"2025-03-02T00:00:00.0000001+00:00\",\r\n"
        "      \"connection_state\": \"Connected\"\r\n"
        "    }\r\n"
        "  ],\r\n"
        "  \"recent_sentry_event_ids\": [\r\n"
        "    {\r\n"
        "      \"id\": \"0123456789abcdef0123456789abcdef\",\r\n"
        "      \"captured_at\": \"2025-03-04T05:00:00.5+00:00\"\r\n"
        "    }\r\n"
        "  ],\r\n"
        "  \"truncation\": {\r\n"
        "    \"was_truncated\": true,\r\n"
        "    \"kept_app_log_days\": 2,\r\n"
        "    \"kept_audit_log_days\": 14,\r\n"
        "    \"omitted_reasons\": [\r\n"
        "      \"audit: kept last 4 KB of audit-20250304.log\"\r\n"
        "    ]\r\n"
        "  },\r\n"
        "  \"excluded\": [\r\n"
        "    \"tokens.db (auth token blob)\",\r\n"
        "    \"vault.db\",\r\n"
        "    \"broker passwords\",\r\n"
        "    \"OAuth tokens\",\r\n"
        "    \"Windows user paths\",\r\n"
        "    \"full env block\",\r\n"
        "    \"state.db.bak\"\r\n"
        "  ],\r\n"
        "  \"state_db_backup_method\": \"sqlite-online-backup-api\",\r\n"
        "  \"wal_merged\": true\r\n"
        "}";
    EXPECT_EQ(DiagnosticManifestWriter::ToJson(SampleManifest()), expected);
}

TEST(DiagnosticManifestWriterTest, EmptyListsStayAsEmptyArraysAndAbsentTextsLeaveNoKey) {
    DiagnosticManifest m;
    m.GeneratedUtc = At(2025, 3, 4, 5, 6, 7);
    const std::string json = DiagnosticManifestWriter::ToJson(m);
    EXPECT_NE(json.find("\r\n  \"generated_utc\": \"2025-03-04T05:06:07+00:00\",\r\n"), std::string::npos);
    // Searching for neighbouring keys in one string pins their order as well as the compact []
    // form.
    EXPECT_NE(json.find("\r\n  \"brokers\": [],\r\n  \"recent_sentry_event_ids\": [],\r\n"), std::string::npos);
    EXPECT_NE(json.find("\r\n    \"omitted_reasons\": []\r\n  },\r\n  \"excluded\": [],\r\n"), std::string::npos);
    EXPECT_EQ(json.find("user_message"), std::string::npos);
    EXPECT_EQ(json.find("contact_email"), std::string::npos);
    EXPECT_EQ(json.back(), '}');
    EXPECT_EQ(json.find('\n', json.rfind("wal_merged")), json.size() - 2);  // the last CR LF is before "}"
}

TEST(DiagnosticManifestWriterTest, StringsEscapeControlsAndInvalidUtf8) {
    // The tab has a short escape; bytes 0x01 and 0x7F take the four-digit form.
    EXPECT_EQ(DiagnosticManifestWriter::JsonString(std::string("a\tb\x01\x7F", 5)), "\"a\\tb\\u0001\\u007F\"");
    EXPECT_EQ(DiagnosticManifestWriter::JsonString("\xC3\xA9"), "\"\\u00E9\"");
    // 0xC3 opens a two-byte sequence, but the bracket cannot continue it. Only the bad lead byte
    // is replaced and the bracket is kept; 0xFF can never occur in UTF-8 and gets its own
    // replacement.
    EXPECT_EQ(DiagnosticManifestWriter::JsonString("\xC3(\xFF"), "\"\\uFFFD(\\uFFFD\"");
    EXPECT_EQ(DiagnosticManifestWriter::JsonString("\xED\xA0\x80"), "\"\\uFFFD\\uFFFD\\uFFFD\"");  // a lone surrogate
}

TEST(DiagnosticManifestWriterTest, TextMatchesTheGoldenTextWithItsTruncationBlock) {
    // Unlike the JSON, this form starts with a UTF-8 byte order mark and ends with CR LF. The time
    // is cut to whole seconds, so .12345 disappears, and brokers and events appear only as counts.
    const std::string expected =
        "\xEF\xBB\xBF"
        "Norv Vorerev Diagnostic Report\r\n"
        "Generated: 2025-03-04 05:06:07Z\r\n"
        "App Version: 1.4.2\r\n"
        "Assembly: 1.4.2+abc\r\n"
        "Qt Runtime: Qt 6.4.2, GCC 12.2.0\r\n"
        "OS: Linux 6.1.0 #1 SMP (X64)\r\n"
        "Process: X64\r\n"
        "Runtime: linux-x64\r\n"
        "Culture: zh-CN\r\n"
        "Time Zone: Asia/Shanghai\r\n"
        "Brokers: 1\r\n"
        "Recent Sentry events: 1\r\n"
        "State DB: sqlite-online-backup-api\r\n"
        "\r\n"
        "Truncation:\r\n"
        "  - audit: kept last 4 KB of audit-20250304.log\r\n";
    EXPECT_EQ(DiagnosticManifestWriter::ToText(SampleManifest()), expected);
}

TEST(DiagnosticManifestWriterTest, TextHasNoTruncationBlockWhenOnlyTheDatabaseCopyIsMissing) {
    DiagnosticManifest m = SampleManifest();
    // The flag is false although a reason is listed, so a writer that printed the block whenever
    // reasons exist would fail here.
    m.Truncation = {false, 0, 0, {"state.db: backup failed or absent"}};
    m.StateDbBackupMethod = "none";
    const std::string text = DiagnosticManifestWriter::ToText(m);
    const std::string last = "\r\nRecent Sentry events: 1\r\nState DB: none\r\n";
    // Stops the test if the text is too short; otherwise the unsigned subtraction below would wrap
    // and substr would throw.
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_EQ(text.find("Truncation"), std::string::npos);
}

} // namespace
