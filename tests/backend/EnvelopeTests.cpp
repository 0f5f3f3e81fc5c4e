/*
 * These tests pin the wire form of the live session's messages: the outer envelope, the payload
 * records carried inside it, and the helpers of DesktopWsClient that make message ids and
 * interpret failed upgrades and close codes. A payload passes through two stages, first held in
 * the envelope as a raw JSON value, then turned into a record by PayloadAs once the caller picks
 * the type. Expected texts are compared character for character, so member order, explicit nulls
 * and the spelling of instants are all part of the contract. No test depends on another.
 */
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/JsonReadException.h"
#include "Norv/Vorerev/Auth/Ws/BrokerSearchRequestPayload.h"
#include "Norv/Vorerev/Auth/Ws/BrokerSearchResponsePayload.h"
#include "Norv/Vorerev/Auth/Ws/ConnectionAcceptedPayload.h"
#include "Norv/Vorerev/Auth/Ws/CreditUpdatedPayload.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsClient.h"
#include "Norv/Vorerev/Auth/Ws/DiagnosticReportPayload.h"
#include "Norv/Vorerev/Auth/Ws/EnvelopeSerializer.h"
#include "Norv/Vorerev/Auth/Ws/ForceUpgradePayload.h"
#include "Norv/Vorerev/Auth/Ws/HelloAckPayload.h"
#include "Norv/Vorerev/Auth/Ws/HelloPayload.h"
#include "Norv/Vorerev/Auth/Ws/PingPayload.h"
#include "Norv/Vorerev/Auth/Ws/PongPayload.h"
#include "Norv/Vorerev/Auth/Ws/ServerNoticePayload.h"
#include "Norv/Vorerev/Auth/Ws/SessionStatusPayload.h"
#include "Norv/Vorerev/Auth/Ws/WsHandshakeException.h"
#include "Norv/Vorerev/Auth/Ws/WsTransportException.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace Norv::Vorerev::Auth::Ws {
namespace {

using Norv::Base::Instant;

std::string Text(const QByteArray& bytes) { return bytes.toStdString(); }

TEST(EnvelopeTest, AnOutgoingEnvelopeHasItsFiveMembersInOrder) {
    Envelope envelope{std::string("msg_0123456789abcdef0123456789"), std::string("PONG"), 1,
                      Instant::FromUtc(2024, 1, 1, 10, 0, 0, 250),
                      EnvelopeSerializer::PayloadFromObject(PongPayload{std::nullopt, std::nullopt})};
    // The 250 milliseconds come out as ".25", with the trailing zero dropped, and UTC is written
    // as "+00:00" rather than "Z". Both members of the PONG payload are absent, yet each is still
    // written as null.
    EXPECT_EQ(Text(EnvelopeSerializer::Serialize(envelope)),
              R"({"id":"msg_0123456789abcdef0123456789","type":"PONG","version":1,)"
              R"("sentAt":"2024-01-01T10:00:00.25+00:00","payload":{"clientTime":null,"seq":null}})");
    // An envelope without a payload keeps the member and writes null, so the five members stay in
    // place whatever the message carries.
    envelope.Payload.reset();
    EXPECT_EQ(Text(EnvelopeSerializer::Serialize(envelope)),
              R"({"id":"msg_0123456789abcdef0123456789","type":"PONG","version":1,)"
              R"("sentAt":"2024-01-01T10:00:00.25+00:00","payload":null})");
}

// Reading is looser than writing: names match in any letter case, a version may arrive as text,
// and unknown members are skipped. Missing members don't fail either, which is why the second row
// can leave out sentAt.
TEST(EnvelopeTest, ReceivedEnvelopesAreReadByTheModulesRules) {
    struct Case {
        const char* Json;
        std::optional<std::string> Id;
        std::optional<std::string> Type;
        int Version;
        bool HasPayload;
    };
    // The rows separate absent from wrong. Version "1" in quotes reads as 1, a missing version
    // reads as 0, a null id becomes an empty optional, and a payload of null counts as no payload
    // at all.
    const Case cases[] = {
        {R"({"id":"a","type":"PING","version":1,"sentAt":"2024-01-01T10:00:00+00:00","payload":{"seq":1}})", "a", "PING", 1, true},
        {R"({"ID":"a","Type":"PING","VERSION":"1","PAYLOAD":{"seq":1}})", "a", "PING", 1, true},
        {R"({"type":"SERVER_NOTICE","version":7,"extra":[1,2],"payload":null})", std::nullopt, "SERVER_NOTICE", 7, false},
        {R"({"id":null,"type":"X"})", std::nullopt, "X", 0, false},
        {R"({})", std::nullopt, std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Json);
        const auto envelope = EnvelopeSerializer::Deserialize(QByteArray(c.Json));
        // Stops the test here on an empty result, since the checks below dereference the envelope.
        ASSERT_TRUE(envelope);
        EXPECT_EQ(envelope->Id, c.Id);
        EXPECT_EQ(envelope->Type, c.Type);
        EXPECT_EQ(envelope->Version, c.Version);
        EXPECT_EQ(envelope->Payload.has_value(), c.HasPayload);
    }
    // A literal null is valid JSON that holds no envelope, so it gives an empty result and not an
    // exception.
    EXPECT_FALSE(EnvelopeSerializer::Deserialize(QByteArray("null")));
    // Broken text, a non-object root and members of the wrong kind all throw. A null version is
    // refused because the field is a plain integer, while the null id in the table above is
    // accepted because that field is optional.
    for (const char* bad : {"{not json", "[1]", "\"text\"", R"({"version":null})", R"({"sentAt":"yesterday"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(EnvelopeSerializer::Deserialize(QByteArray(bad)), JsonReadException);
    }
}

TEST(EnvelopeTest, PayloadsReadNothingForAbsentOrNullAndFailForTheWrongShape) {
    EXPECT_FALSE(EnvelopeSerializer::PayloadAs<PingPayload>(std::nullopt));
    EXPECT_FALSE(EnvelopeSerializer::PayloadAs<PingPayload>(JsonValue(nullptr)));
    // An empty array is not treated as a missing payload: only absence and null give an empty
    // result, and any other shape must match the record.
    EXPECT_THROW(EnvelopeSerializer::PayloadAs<PingPayload>(JsonValue::array()), JsonReadException);
    EXPECT_THROW(EnvelopeSerializer::PayloadAs<PingPayload>(JsonValue::parse(R"({"seq":"seven"})")), JsonReadException);
    // The inner record follows the same loose rules as the envelope: "Seq" finds the member
    // written as seq, and "7" in quotes reads as 7.
    const auto ping = EnvelopeSerializer::PayloadAs<PingPayload>(JsonValue::parse(R"({"Seq":"7"})"));
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->Seq, 7);
    EXPECT_FALSE(ping->ServerTime);
    // 3000000000 is above 2147483647, the largest 32-bit signed integer, so the read fails instead
    // of wrapping to a negative count.
    EXPECT_THROW(EnvelopeSerializer::PayloadAs<BrokerSearchRequestPayload>(JsonValue::parse(R"({"maxResults":3000000000})")),
                 JsonReadException);
}

// Each record written and read back, with its JSON form.
TEST(EnvelopeTest, EveryPayloadRecordHasItsJsonForm) {
    const Instant at = Instant::FromUtc(2024, 1, 1, 10);
    // List members are held as shared pointers to constant vectors, so the helper builds one from
    // a plain vector of strings.
    auto texts = [](std::vector<std::string> items) { return std::make_shared<const std::vector<std::string>>(std::move(items)); };
    // Takes each record through a full circle: write it, compare with the expected text, read that
    // text back, and write again. The last comparison is between texts, so lists are judged by
    // their contents, and a member lost in reading would show up as null or a default.
    auto check = [](const auto& record, const char* json) {
        using T = std::decay_t<decltype(record)>;
        SCOPED_TRACE(T::JsonTypeName);
        EXPECT_EQ(AuthJsonContext::Serialize(record), json);
        const auto back = AuthJsonContext::DeserializeText<T>(json);
        // ASSERT_TRUE leaves only this lambda when it fails, so the remaining records are still
        // checked.
        ASSERT_TRUE(back);
        EXPECT_EQ(AuthJsonContext::Serialize(*back), json);
    };
    check(ConnectionAcceptedPayload{at, true, 5000},
          R"({"serverTime":"2024-01-01T10:00:00+00:00","expectHello":true,"helloDeadlineMs":5000})");
    check(HelloPayload{std::string("1.2.3"), texts({"events.v1"})}, R"({"appVersion":"1.2.3","capabilities":["events.v1"]})");
    check(HelloAckPayload{std::string("s-1"), 42}, R"({"sessionSubjectId":"s-1","serverEpoch":42})");
    check(PingPayload{at, 7}, R"({"serverTime":"2024-01-01T10:00:00+00:00","seq":7})");
    check(PongPayload{std::nullopt, std::nullopt}, R"({"clientTime":null,"seq":null})");
    check(CreditUpdatedPayload{std::string("12.50"), std::string("-1"), std::string("DEBIT"), std::string("CREDITS"), std::nullopt},
          R"({"balance":"12.50","delta":"-1","direction":"DEBIT","currency":"CREDITS","reason":null})");
    check(BrokerSearchRequestPayload{std::string("north"), std::nullopt}, R"({"keyword":"north","maxResults":null})");
    check(BrokerSearchRequestPayload{std::string("north"), 50}, R"({"keyword":"north","maxResults":50})");
    // The response nests lists three deep, companies holding servers holding addresses, so that
    // one case covers records inside lists inside records.
    auto servers = std::make_shared<const std::vector<BrokerSearchServerPayload>>(
        std::vector<BrokerSearchServerPayload>{{std::string("N-Live"), texts({"a:443", "b:443"})}});
    auto companies = std::make_shared<const std::vector<BrokerSearchCompanyPayload>>(
        std::vector<BrokerSearchCompanyPayload>{{std::string("Northwind"), servers}});
    check(BrokerSearchResponsePayload{std::string("north"), std::nullopt, std::string("OK"), std::string("cache"), true, 12,
                                      companies, std::nullopt, std::nullopt},
          R"({"keyword":"north","serverSearchKey":null,"status":"OK","source":"cache","cached":true,"elapsedMs":12,)"
          R"("companies":[{"company":"Northwind","servers":[{"name":"N-Live","addresses":["a:443","b:443"]}]}],)"
          R"("errorCode":null,"message":null})");
    check(SessionStatusPayload{std::string("kicked"), at}, R"({"reason":"kicked","at":"2024-01-01T10:00:00+00:00"})");
    check(ServerNoticePayload{std::string("info"), std::string("hi")}, R"({"level":"info","message":"hi"})");
    check(ForceUpgradePayload{std::string("1.0"), std::string("2.0"), std::nullopt},
          R"({"minimumSupported":"1.0","latest":"2.0","downloadUrl":null})");
    // The detail member has no record type of its own. It is carried as a raw JSON value and has
    // to come back with its nesting unchanged.
    check(DiagnosticReportPayload{std::string("warning"), std::string("x.y"), JsonValue::parse(R"({"n":[1,2]})")},
          R"({"level":"warning","code":"x.y","detail":{"n":[1,2]}})");
}

TEST(EnvelopeTest, RecordsCompareByValueAndPrintTheirMembers) {
    const PingPayload a{std::nullopt, 7};
    EXPECT_EQ(a, (PingPayload{std::nullopt, 7}));
    EXPECT_NE(a, (PingPayload{std::nullopt, 8}));
    // Equal records must give equal hashes, or they would be lost as keys in hashed containers.
    EXPECT_EQ(a.Hash(), (PingPayload{std::nullopt, 7}).Hash());
    // An absent member prints as nothing between "= " and the comma, unlike the JSON form, which
    // writes null.
    EXPECT_EQ(a.ToString(), "PingPayload { ServerTime = , Seq = 7 }");
    const Envelope envelope{std::string("i"), std::string("T"), 1, Instant::FromUtc(2024, 1, 1), JsonValue::parse(R"({"a":1})")};
    // The printed form keeps seven fraction digits even when they are zero, whereas the JSON form
    // drops them. The payload is shown as compact JSON.
    EXPECT_EQ(envelope.ToString(),
              "Envelope { Id = i, Type = T, Version = 1, SentAt = 2024-01-01T00:00:00.0000000+00:00, Payload = {\"a\":1} }");
}

TEST(EnvelopeTest, MessageIdsAreThirtyCharactersOfPrefixAndLowerCaseHex) {
    // Four characters of prefix and 26 hex digits make the 30 characters. regex_match must cover
    // the whole string, so a longer id fails too.
    const std::regex form("msg_[0-9a-f]{26}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = DesktopWsClient::NewMessageId();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // The set drops duplicates, so a size of 1000 proves that no two of the generated ids were
    // equal.
    EXPECT_EQ(seen.size(), 1000U);
}

TEST(EnvelopeTest, AnUnauthorizedUpgradeIsRecognisedAnywhereInTheFailureChain) {
    // Wraps the inner failure as the cause of a transport exception, giving a chain of two links.
    auto chain = [](const std::string& inner, const std::string& outer) {
        return std::make_exception_ptr(WsTransportException(outer, std::make_exception_ptr(std::runtime_error(inner))));
    };
    struct Case {
        std::exception_ptr Failure;
        bool Unauthorized;
    };
    // In the rows that expect true, the telling text is in the inner exception, so looking at the
    // outer message alone would miss it. The number 401 by itself is not enough: "status 401"
    // gives false, while "status 401 unauthorized" gives true. A null failure is simply not
    // unauthorized.
    const Case cases[] = {
        {chain("The server returned status code '401' when status code '101' was expected.", "connect failed"), true},
        {chain("Unhandled http status code: 401 (UNAUTHORIZED).", "connect failed"), true},
        {chain("status 401 unauthorized", "x"), true},
        {chain("status 401", "x"), false},
        {chain("401", "101"), false},
        {chain("unauthorized", "status 101"), false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopWsClient::IsUnauthorizedHandshakeFailure(c.Failure), c.Unauthorized);
    }
}

TEST(EnvelopeTest, CloseCodesPrintTheirStandardNameOrNumber) {
    EXPECT_EQ(DesktopWsClient::CloseStatusText(1000), "NormalClosure");
    EXPECT_EQ(DesktopWsClient::CloseStatusText(1001), "EndpointUnavailable");
    EXPECT_EQ(DesktopWsClient::CloseStatusText(1009), "MessageTooBig");
    EXPECT_EQ(DesktopWsClient::CloseStatusText(1011), "InternalServerError");
    // 1006 has no name here and falls back to its digits, just as the application code 4011 does.
    EXPECT_EQ(DesktopWsClient::CloseStatusText(1006), "1006");
    EXPECT_EQ(DesktopWsClient::CloseStatusText(4011), "4011");
}

} // namespace
} // namespace Norv::Vorerev::Auth::Ws
