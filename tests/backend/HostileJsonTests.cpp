/*
 * Runs one shared set of awkward JSON texts through both entry points for outside JSON, the HTTP
 * body parser and the envelope reader, so the two can't drift apart in what they refuse.
 * Unreadable texts must end in JsonReadException, and readable ones must pass. A second test
 * checks how a payload is picked and kept.
 */
#include "Norv/Testing/HostileJson.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/JsonReadException.h"
#include "Norv/Vorerev/Auth/Ws/EnvelopeSerializer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Norv::Vorerev::Auth {
namespace {

using Norv::Testing::HostileJsonCases;

// Every way outside JSON enters the module: an HTTP answer's body and a live-session message.
TEST(HostileJsonTest, EveryReaderRefusesDeepAndMalformedTextAndTakesLargeTextOfOrdinaryShape) {
    // Gives both entry points one signature and drops their results, since only throwing or not
    // matters here.
    struct Reader {
        const char* Name;
        std::function<void(const std::string&)> Read;
    };
    const Reader readers[] = {
        {"HTTP answer", [](const std::string& text) { (void)AuthJsonContext::Parse(text); }},
        {"live-session message",
         [](const std::string& text) { (void)Ws::EnvelopeSerializer::Deserialize(QByteArray::fromStdString(text)); }},
    };
    for (const auto& reader : readers) {
        for (const auto& c : HostileJsonCases()) {
            SCOPED_TRACE(std::string(reader.Name) + ": " + c.Name);
            if (c.Readable) {
                EXPECT_NO_THROW(reader.Read(c.Text));
                continue;
            }
            try {
                reader.Read(c.Text);
                ADD_FAILURE() << "was read";
            } catch (const JsonReadException& e) {
                // Only depth failures have their wording pinned; other malformed texts just need
                // the right exception type.
                if (c.TooDeep) {
                    EXPECT_NE(std::string(e.what()).find("deeper than 64 levels"), std::string::npos) << e.what();
                }
            }
        }
    }
}

TEST(HostileJsonTest, ALiveSessionPayloadIsKeptWholeAndItsMemberMatchedAsTheReaderMatchesIt) {
    // Both spellings match the payload member. The later one is kept, so {"a":1} is replaced and
    // not merged, and the nested arrays survive intact.
    const std::string text = R"({"type":"X","Payload":{"a":1},"payload":{"b":[1,[2,[3]]]}})";
    const auto envelope = Ws::EnvelopeSerializer::Deserialize(QByteArray::fromStdString(text));
    ASSERT_TRUE(envelope);
    ASSERT_TRUE(envelope->Payload);
    EXPECT_EQ(AuthJsonContext::Dump(*envelope->Payload), R"({"b":[1,[2,[3]]]})");
    EXPECT_EQ(envelope->Type, "X");
}

} // namespace
} // namespace Norv::Vorerev::Auth
