/*
 * The tests here pin how the HTTP records are read from JSON, written to JSON, compared and
 * printed. Reading is tolerant about names, unknown members and numbers in quotes, but strict
 * about kinds and ranges; writing is exact, with compact text, declared member order and explicit
 * nulls. Most reading goes through ReadRecord, which hands back a plain record, and table rows
 * carry a small check or an expected failure. The last tests cover equality, hashing and the
 * printed forms, where tokens and pairing codes must not appear.
 */
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/Http/Dtos/DesktopConfigResponse.h"
#include "Norv/Vorerev/Auth/Http/Dtos/DeviceLoginCreateRequest.h"
#include "Norv/Vorerev/Auth/Http/Dtos/DeviceLoginCreateResponse.h"
#include "Norv/Vorerev/Auth/Http/Dtos/DeviceLoginInfoResponse.h"
#include "Norv/Vorerev/Auth/Http/Dtos/DeviceLoginStatusResponse.h"
#include "Norv/Vorerev/Auth/Http/Dtos/ErrorEnvelope.h"
#include "Norv/Vorerev/Auth/Http/Dtos/MeView.h"
#include "Norv/Vorerev/Auth/Http/Dtos/RefreshRequest.h"
#include "Norv/Vorerev/Auth/Http/Dtos/RefreshResponse.h"
#include "Norv/Vorerev/Auth/Http/Dtos/SessionValidateResponse.h"
#include "Norv/Vorerev/Auth/Http/Dtos/VersionCheckResponse.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Norv::Vorerev::Auth::Http::Dtos {
namespace {

using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Vorerev::Auth::AuthJsonContext;
using Norv::Vorerev::Auth::JsonReadException;

// Unwraps the optional so that callers can reach members directly. A literal null becomes a plain
// runtime_error, which is not a JsonReadException, so it can't satisfy a row that expects a read
// failure.
template<class T>
T ReadRecord(std::string_view json) {
    auto record = AuthJsonContext::DeserializeText<T>(json);
    if (!record) {
        throw std::runtime_error("read as nothing");
    }
    return *record;
}

// One JSON text with the code that reads it. For a failing row the callback only has to attempt
// the read, and the flag tells the loop to demand an exception.
struct ReadCase {
    const char* Name;
    const char* Json;
    std::function<void(const std::string&)> Check;  // throws JsonReadException or checks the record
    bool ExpectFailure = false;
};

TEST(AuthJsonReadRules, ReadsByTheModuleRules) {
    // The failing rows mark the edges of the tolerance shown by the others. "900" in quotes is a
    // number, but " 900" and "900.5" are not, as neither padding nor a fraction is accepted.
    // 2147483648 is one more than a 32-bit signed integer holds. Flags take only true or false, so
    // "true" in quotes fails, and null fails for flags and plain instants even though leaving the
    // same member out is fine.
    const ReadCase cases[] = {
        {"member names in other letter case", R"({"PairingCode":"AB-12","APPROVEURL":"u","requestid":"r"})",
         [](const std::string& json) {
             // Names match in any letter case: "APPROVEURL" and "requestid" both find their
             // members.
             const auto r = ReadRecord<DeviceLoginCreateResponse>(json);
             EXPECT_EQ(r.PairingCode, "AB-12");
             EXPECT_EQ(r.ApproveUrl, "u");
             EXPECT_EQ(r.RequestId, "r");
         }},
        {"number as a number", R"({"status":"APPROVED","accessExpiresIn":900})",
         [](const std::string& json) { EXPECT_EQ(ReadRecord<DeviceLoginStatusResponse>(json).AccessExpiresIn, 900); }},
        {"number inside a string", R"({"status":"APPROVED","accessExpiresIn":"900"})",
         [](const std::string& json) { EXPECT_EQ(ReadRecord<DeviceLoginStatusResponse>(json).AccessExpiresIn, 900); }},
        {"null optional number is absent", R"({"status":"PENDING","accessExpiresIn":null})",
         [](const std::string& json) {
             // For an optional number, an explicit null means the same as leaving the member out.
             EXPECT_FALSE(ReadRecord<DeviceLoginStatusResponse>(json).AccessExpiresIn.has_value());
         }},
        {"missing optional instant is absent", R"({"status":"PENDING"})",
         [](const std::string& json) { EXPECT_FALSE(ReadRecord<DeviceLoginStatusResponse>(json).ExpiresAt); }},
        {"missing plain instant is the zero instant", R"({"pairingCode":"X"})",
         [](const std::string& json) {
             // This ExpiresAt is not optional, so a missing member leaves the minimum instant and
             // gives no sign of absence. The status response above has an optional one, which
             // stays empty.
             EXPECT_EQ(ReadRecord<DeviceLoginCreateResponse>(json).ExpiresAt, Instant::MinValue());
         }},
        {"instant keeps its offset", R"({"pairingCode":"X","expiresAt":"2024-01-01T10:00:00+02:00"})",
         [](const std::string& json) {
             const auto r = ReadRecord<DeviceLoginCreateResponse>(json);
             // 10:00 at +02:00 is 08:00 UTC. Instants compare by moment, so this check would pass
             // with the offset lost, and the next one is needed to prove that it was kept.
             EXPECT_EQ(r.ExpiresAt, Instant::FromUtc(2024, 1, 1, 8));
             EXPECT_EQ(r.ExpiresAt.Offset(), TimeSpan::FromHours(2));
         }},
        {"missing flag is false; unknown members skipped at every depth",
         R"({"subjectId":"u1","wallets":[{"address":"a","extra":{"x":[1,2]}}],"entitlements":{"credits":"12.50","bonus":3,"nested":{"a":1}},"more":true})",
         [](const std::string& json) {
             const auto me = ReadRecord<MeView>(json);
             // The assertions guard the dereferences and the index below; a failure leaves only
             // this callback.
             ASSERT_TRUE(me.Wallets);
             ASSERT_EQ(me.Wallets->size(), 1U);
             // The wallet has no primary member, and a missing flag reads as false, in contrast to
             // a null flag, which fails.
             EXPECT_FALSE((*me.Wallets)[0].Primary);
             ASSERT_TRUE(me.Entitlements);
             // Credits is text and keeps its exact digits, so "12.50" does not shrink to 12.5.
             EXPECT_EQ(me.Entitlements->Credits, "12.50");
             EXPECT_FALSE(me.Entitlements->Tier);
         }},
        {"missing plain integer reads as 0", R"({"ws":{"baseUrl":"wss://h/ws","missedPongCloseAfter":"3"}})",
         [](const std::string& json) {
             const auto config = ReadRecord<DesktopConfigResponse>(json);
             ASSERT_TRUE(config.Ws);
             // A missing plain integer reads as 0 and can't be told apart from a 0 that was sent.
             EXPECT_EQ(config.Ws->HeartbeatIntervalSeconds, 0);
             EXPECT_EQ(config.Ws->MissedPongCloseAfter, 3);
             EXPECT_FALSE(config.Telemetry);
         }},
        {"null text is absent", R"({"code":null,"message":"m"})",
         [](const std::string& json) {
             const auto e = ReadRecord<ErrorEnvelope>(json);
             EXPECT_FALSE(e.Code);
             EXPECT_EQ(e.Message, "m");
         }},
        {"double from a string", R"({"telemetry":{"sentrySampleRate":"0.25"}})",
         [](const std::string& json) {
             EXPECT_DOUBLE_EQ(ReadRecord<DesktopConfigResponse>(json).Telemetry->SentrySampleRate, 0.25);
         }},
        {"null flag fails", R"({"wallets":[{"address":"a","primary":null}]})",
         [](const std::string& json) { ReadRecord<MeView>(json); }, true},
        {"string flag fails", R"({"wallets":[{"address":"a","primary":"true"}]})",
         [](const std::string& json) { ReadRecord<MeView>(json); }, true},
        {"object for text fails", R"({"subjectId":{"a":1}})", [](const std::string& json) { ReadRecord<MeView>(json); },
         true},
        {"null plain instant fails", R"({"pairingCode":"X","expiresAt":null})",
         [](const std::string& json) { ReadRecord<DeviceLoginCreateResponse>(json); }, true},
        {"non-ISO instant fails", R"({"pairingCode":"X","expiresAt":"yesterday"})",
         [](const std::string& json) { ReadRecord<DeviceLoginCreateResponse>(json); }, true},
        {"fraction in an integer string fails", R"({"status":"P","accessExpiresIn":"900.5"})",
         [](const std::string& json) { ReadRecord<DeviceLoginStatusResponse>(json); }, true},
        {"padded integer string fails", R"({"status":"P","accessExpiresIn":" 900"})",
         [](const std::string& json) { ReadRecord<DeviceLoginStatusResponse>(json); }, true},
        {"32-bit overflow fails", R"({"ws":{"heartbeatIntervalSeconds":2147483648}})",
         [](const std::string& json) { ReadRecord<DesktopConfigResponse>(json); }, true},
        {"array where a record is expected fails", R"([{"subjectId":"u"}])",
         [](const std::string& json) { ReadRecord<MeView>(json); }, true},
        {"malformed JSON fails", R"({"subjectId":"u",})", [](const std::string& json) { ReadRecord<MeView>(json); },
         true},
        {"comments are refused", "{/* c */\"subjectId\":\"u\"}",
         [](const std::string& json) { ReadRecord<MeView>(json); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The exact exception type matters: another type, such as the runtime_error from
        // ReadRecord, fails the row.
        if (c.ExpectFailure) {
            EXPECT_THROW(c.Check(c.Json), JsonReadException);
        } else {
            // An unexpected exception is reported under the row's name, and the rest of the table
            // still runs.
            EXPECT_NO_THROW(c.Check(c.Json));
        }
    }
}

TEST(AuthJsonReadRules, LiteralNullReadsAsNothing) {
    // A literal null is valid JSON with no record in it, so the result is empty and nothing is
    // thrown.
    EXPECT_FALSE(AuthJsonContext::DeserializeText<MeView>("null").has_value());
}

TEST(AuthJsonWriteRules, WritesCompactInDeclaredOrderWithNulls) {
    // Actual is already serialised when the table is built, so the loop only compares texts. An
    // exception while writing would therefore end the test before any row is compared.
    struct WriteCase {
        const char* Name;
        std::string Actual;
        const char* Expected;
    };
    // In the refresh response, 08:00 UTC with an offset of two hours is written as 10:00:00+02:00,
    // keeping the local time and offset of the instant. The 250 milliseconds of the other instant
    // become ".25", and whole seconds get no fraction. Absent members are written as null instead
    // of being left out.
    const WriteCase cases[] = {
        {"create request without device name and OS version",
         AuthJsonContext::Serialize(DeviceLoginCreateRequest{"id-1", "ab12", std::nullopt, "WIN", "X64", std::nullopt,
                                                             "0.1.0"}),
         R"({"installId":"id-1","fingerprint":"ab12","deviceName":null,"os":"WIN","arch":"X64","osVersion":null,"appVersion":"0.1.0"})"},
        {"refresh request", AuthJsonContext::Serialize(RefreshRequest{"rt-1"}), R"({"refreshToken":"rt-1"})"},
        {"instants with offset, fraction only as needed",
         AuthJsonContext::Serialize(RefreshResponse{
             "at", Instant::FromUtcTicks(Instant::FromUtc(2024, 1, 1, 8).UtcTicks(), TimeSpan::FromHours(2)), "rt",
             Instant::FromUtc(2024, 2, 1, 0, 0, 0, 250), "s-1"}),
         R"({"accessToken":"at","accessExpiresAt":"2024-01-01T10:00:00+02:00","refreshToken":"rt","refreshExpiresAt":"2024-02-01T00:00:00.25+00:00","sessionId":"s-1"})"},
        {"status answer with absent members",
         AuthJsonContext::Serialize(DeviceLoginStatusResponse{"PENDING", std::nullopt, std::nullopt, std::nullopt,
                                                              std::nullopt, std::nullopt, std::nullopt}),
         R"({"status":"PENDING","expiresAt":null,"accessToken":null,"accessExpiresIn":null,"refreshToken":null,"refreshExpiresIn":null,"session":null})"},
        {"version check answer",
         AuthJsonContext::Serialize(VersionCheckResponse{"0.1.0", "0.2.0", false, true, "https://d/x", std::nullopt}),
         R"({"minimumSupported":"0.1.0","latest":"0.2.0","mustUpgrade":false,"upgradeAvailable":true,"downloadUrl":"https://d/x","releaseNotes":null})"},
        {"session validation answer",
         AuthJsonContext::Serialize(SessionValidateResponse{"s", "ACTIVE", Instant::FromUtc(2024, 1, 1),
                                                            Instant::FromUtc(2024, 1, 31)}),
         R"({"sessionId":"s","status":"ACTIVE","lastSeenAt":"2024-01-01T00:00:00+00:00","refreshExpiresAt":"2024-01-31T00:00:00+00:00"})"},
        {"device-login info",
         AuthJsonContext::Serialize(DeviceLoginInfoResponse{std::nullopt, "WIN", Instant::FromUtc(2024, 1, 1), "PENDING"}),
         R"({"deviceName":null,"os":"WIN","expiresAt":"2024-01-01T00:00:00+00:00","status":"PENDING"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Actual, c.Expected);
    }
}

// The inputs are already compact and in declared order, nulls included. Reading and writing them
// back must therefore give the same text, and any member dropped, reordered or reformatted breaks
// the match.
TEST(AuthJsonWriteRules, NestedRecordsRoundTrip) {
    const std::string json =
        R"({"subjectId":"u1","subjectType":"USER","address":"0xabc","wallets":[{"address":"0xabc","primary":true}],"entitlements":{"credits":"10.5","wnorv":null,"tier":"gold"}})";
    EXPECT_EQ(AuthJsonContext::Serialize(ReadRecord<MeView>(json)), json);
    const std::string config =
        R"({"ws":{"baseUrl":"wss://h/ws/desktop","heartbeatIntervalSeconds":15,"missedPongCloseAfter":2,"reconnectMinDelayMs":1000,"reconnectMaxDelayMs":30000},"telemetry":{"sentrySampleRate":0.5}})";
    EXPECT_EQ(AuthJsonContext::Serialize(ReadRecord<DesktopConfigResponse>(config)), config);
    // Covers the approved answer with every member filled, including the nested session record,
    // where the write table has the same record almost empty.
    const std::string status =
        R"({"status":"APPROVED","expiresAt":"2024-01-01T10:05:00+00:00","accessToken":"a","accessExpiresIn":900,"refreshToken":"r","refreshExpiresIn":2592000,"session":{"subjectId":"s","userSubjectId":"u","deviceSubjectId":"d"}})";
    EXPECT_EQ(AuthJsonContext::Serialize(ReadRecord<DeviceLoginStatusResponse>(status)), status);
}

TEST(AuthRecords, CompareByValueWithInstantsByMomentAndListsByIdentity) {
    // Both texts name the same moment, 10:00 at +02:00 and 08:00 at UTC, and differ in nothing
    // else.
    const auto east = ReadRecord<DeviceLoginCreateResponse>(
        R"({"requestId":"r","pairingCode":"P","expiresAt":"2024-01-01T10:00:00+02:00","approveUrl":"u"})");
    const auto utc = ReadRecord<DeviceLoginCreateResponse>(
        R"({"requestId":"r","pairingCode":"P","expiresAt":"2024-01-01T08:00:00+00:00","approveUrl":"u"})");
    EXPECT_EQ(east, utc);
    // Since equality ignores the offset, the hash must ignore it too; otherwise equal records
    // would hash apart.
    EXPECT_EQ(east.Hash(), utc.Hash());
    auto other = utc;
    // Member names ignore letter case when read, but values don't: "P" and "p" are different
    // codes.
    other.PairingCode = "p";
    EXPECT_NE(other, utc);

    const std::string withoutWallets = R"({"subjectId":"u","subjectType":"USER"})";
    // With no wallets member there is no list to compare, so two separate reads are equal.
    EXPECT_EQ(ReadRecord<MeView>(withoutWallets), ReadRecord<MeView>(withoutWallets));
    EXPECT_EQ(ReadRecord<MeView>(withoutWallets).Hash(), ReadRecord<MeView>(withoutWallets).Hash());
    const std::string withWallets = R"({"subjectId":"u","wallets":[]})";
    // Each read builds its own list, and lists compare by identity, so even two empty ones make
    // the records unequal. Code that compares freshly read records to detect a change will see one
    // whenever wallets are present.
    EXPECT_NE(ReadRecord<MeView>(withWallets), ReadRecord<MeView>(withWallets));
    const auto me = ReadRecord<MeView>(withWallets);
    // Copying the record shares the list instead of duplicating it, which is why the copy still
    // equals the original.
    const auto copy = me;
    EXPECT_EQ(me, copy);
}

TEST(AuthRecords, TextFormsNameMembersAndHideTokens) {
    const DeviceLoginStatusResponse status{"APPROVED", std::nullopt, "secret-access", 900, "secret-refresh", std::nullopt,
                                           DeviceLoginSessionInfo{"s", "u", "d"}};
    // Tokens print as *** while their lifetime stays readable. An absent lifetime prints as
    // nothing, and the nested session record prints in full with its own type name.
    EXPECT_EQ(status.ToString(),
              "DeviceLoginStatusResponse { Status = APPROVED, ExpiresAt = , AccessToken = ***, AccessExpiresIn = 900, "
              "RefreshToken = ***, RefreshExpiresIn = , Session = DeviceLoginSessionInfo { SubjectId = s, "
              "UserSubjectId = u, DeviceSubjectId = d } }");
    const RefreshResponse refresh{"secret-a", Instant::FromUtc(2024, 1, 1), "secret-r", Instant::FromUtc(2024, 2, 1), "s"};
    // The token values all contain "secret", so a single search shows whether either of them
    // reached the printed text.
    EXPECT_EQ(refresh.ToString().find("secret"), std::string::npos);
    EXPECT_EQ(RefreshRequest{"secret-r"}.ToString(), "RefreshRequest { RefreshToken = *** }");
    DeviceLoginCreateResponse created;
    created.RequestId = "r-1";
    created.PairingCode = "secret-code";
    // The pairing code also sits in the approval link, so masking PairingCode alone would still
    // let it through.
    created.ApproveUrl = "https://example.test/device/auth?code=secret-code";
    EXPECT_EQ(created.ToString().find("secret"), std::string::npos);
    // The request id must stay visible, which shows that the text hides particular members and not
    // the whole record.
    EXPECT_NE(created.ToString().find("r-1"), std::string::npos);
    // Flags print as "True" with a capital here, unlike the lower-case true of the JSON form.
    EXPECT_EQ((WalletInfo{"0xa", true}).ToString(), "WalletInfo { Address = 0xa, Primary = True }");
}

} // namespace
} // namespace Norv::Vorerev::Auth::Http::Dtos
