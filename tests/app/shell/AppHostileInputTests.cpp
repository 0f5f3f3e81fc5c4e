// The program signed in while its backend turns hostile: live-session messages nested far past
// the reader's limit, huge or malformed. Each closes the live session with 1007; the program
// stays up on its shell and its live session comes back.
#include "Norv/Testing/HostileJson.h"

#include "SignedInAppFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Norv::Testing::AppE2e::PumpUntil;

class AppHostileInputTest : public Norv::Testing::AppE2e::SignedInAppTest {};

TEST_F(AppHostileInputTest, LiveSessionMessagesTooDeepOrMalformedCloseWith1007AndTheProgramCarriesOn) {
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_NO_FATAL_FAILURE(SignIn());
    auto& live = m_backend.Live;
    ASSERT_TRUE(PumpUntil([&] { return live.OpenSessionCount() == 1; }, 60000));
    const std::string head = R"({"id":"srv_h","type":"CREDIT_UPDATED","version":1,"payload":)";
    const struct {
        const char* Name;
        std::string Text;
    } cases[] = {
        {"100000 nested arrays", head + std::string(100000, '[') + std::string(100000, ']') + "}"},
        {"100000 nested objects", head + Norv::Testing::NestedObjects(100000) + "}"},
        {"100000 arrays that never close", head + std::string(100000, '[')},
        {"malformed", head + "{\"balance\":}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto closes = live.ClientCloses().size();
        const int upgrades = live.UpgradesAccepted();
        ASSERT_TRUE(live.SendText(c.Text));
        ASSERT_TRUE(PumpUntil([&] { return live.ClientCloses().size() > closes; }, 60000));
        EXPECT_EQ(live.ClientCloses().back().Code, 1007);
        // After its back-off the live session is open again, and the window never left the shell.
        ASSERT_TRUE(PumpUntil([&] { return live.UpgradesAccepted() > upgrades && live.OpenSessionCount() == 1; }, 60000))
            << "the live session did not come back";
        EXPECT_TRUE(OnShell());
    }
    // A message of ordinary shape but large is read as ever: the session stays open.
    const int upgrades = live.UpgradesAccepted();
    ASSERT_TRUE(live.SendText(head + R"({"note":")" + std::string(900 * 1024, 'x') + "\"}}"));
    ASSERT_TRUE(live.SendEnvelope("PING", R"({"seq":7})"));
    ASSERT_TRUE(PumpUntil([&] { return !live.ReceivedOfType("PONG").empty(); }, 60000)) << "no answer after it";
    EXPECT_EQ(live.UpgradesAccepted(), upgrades);
    EXPECT_TRUE(OnShell());
}

} // namespace
