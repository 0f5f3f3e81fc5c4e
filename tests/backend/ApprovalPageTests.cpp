/*
 * Runs the device sign-in from both sides over HTTP: the API client creates a pairing and polls
 * it, while a separate plain handler opens the approval page and posts the decision. The two sides
 * share only the pairing code and the one server, which listens on two ports. The order matters in
 * each test, because a decision uses up the code for the page and the first poll after an approval
 * collects the tokens.
 */
#include "BackendTestSupport.h"

#include "Norv/Vorerev/Auth/Http/DeviceLoginException.h"
#include "Norv/Vorerev/Auth/Http/NetworkHttpHandler.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace Norv::Vorerev::Auth::Http {
namespace {

using Dtos::DeviceLoginCreateRequest;
using Norv::Base::TimeSpan;

// The approval page as a browser uses it, next to the API on its own port.
class ApprovalPageTest : public Testing::BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        // Port 0 lets the system pick a free port, so tests can run side by side; the real number
        // is read back through the server.
        ASSERT_TRUE(Server.ListenApprovalPage(0));
    }

    HttpResponse Browse(const QByteArray& method, const std::string& url, const std::string& form = {}) {
        HttpRequest request;
        request.Method = method;
        request.Url = QUrl(QString::fromStdString(url));
        if (method == "POST") {
            request.SetHeader("Content-Type", "application/x-www-form-urlencoded");
            request.Content = QByteArray::fromStdString(form);
        }
        // Await runs the event loop until the reply is in, and rethrows a failure of the send.
        return Testing::Await(Browser.SendAsync(std::move(request), {}));
    }

    std::string Page() const { return Server.ApprovalPageUrl(); }

    std::string NewPairing() {
        const DeviceLoginCreateRequest body{"install-1", "fp", "DESK", "WIN", "X64", "Linux", "0.1.0"};
        const auto created = Testing::Await(Client->CreateDeviceLoginAsync(body, {}));
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns a string.
        EXPECT_EQ(created.ApproveUrl, Page() + "?code=" + *created.PairingCode);
        return *created.PairingCode;
    }

    // Each call is a real poll with side effects: once it has returned APPROVED, the next one
    // throws.
    std::string StatusOf(const std::string& code) {
        return *Testing::Await(Client->PollDeviceLoginStatusAsync(code, "install-1", {})).Status;
    }

    // A bare transport outside the client's pipeline, so page requests carry no bearer token.
    NetworkHttpHandler Browser;
};

TEST_F(ApprovalPageTest, APersonApprovesOnThePageAndTheDeviceGetsWorkingTokens) {
    const std::string code = NewPairing();
    EXPECT_EQ(Server.ApprovalPageUrl(), "http://127.0.0.1:" + std::to_string(Server.ApprovalPagePort()) + "/device/auth");

    const auto page = Browse("GET", Page() + "?code=" + code);
    EXPECT_EQ(page.StatusCode, 200);
    EXPECT_EQ(page.Header("Content-Type"), QByteArray("text/html; charset=utf-8"));
    const std::string html = page.Content.toStdString();
    EXPECT_NE(html.find("action=\"/device/auth\""), std::string::npos) << html;
    EXPECT_NE(html.find("value=\"" + code + "\""), std::string::npos) << html;
    // Opening the page decides nothing; only the POST below does.
    EXPECT_EQ(StatusOf(code), "PENDING");

    const auto approved = Browse("POST", Page(), "code=" + code + "&decision=approve");
    EXPECT_EQ(approved.StatusCode, 200);
    EXPECT_NE(approved.Content.indexOf("Device approved."), -1);

    // Polled directly and not through StatusOf, because this single answer carries the tokens that
    // the next lines need.
    const auto status = Testing::Await(Client->PollDeviceLoginStatusAsync(code, "install-1", {}));
    ASSERT_EQ(status.Status, "APPROVED");
    ASSERT_TRUE(status.AccessToken && status.Session && status.Session->UserSubjectId);
    // From here the API client sends the new token, so the two calls below prove that it works and
    // belongs to the polled session.
    Bearer->Token = *status.AccessToken;
    EXPECT_EQ(Testing::Await(Client->GetMeAsync({})).SubjectId, status.Session->UserSubjectId);
    EXPECT_EQ(Testing::Await(Client->ValidateSessionAsync({})).SessionId, status.Session->SubjectId);

    // A decided code cannot be decided again, and its tokens are handed out once.
    EXPECT_EQ(Browse("POST", Page(), "code=" + code + "&decision=cancel").StatusCode, 404);
    EXPECT_THROW(StatusOf(code), DeviceLoginException);
}

TEST_F(ApprovalPageTest, CancellingOnThePageEndsThePairing) {
    const std::string code = NewPairing();
    // The fields come in the reverse order of the other posts, so the form has to be read by name
    // and not by position.
    const auto cancelled = Browse("POST", Page(), "decision=cancel&code=" + code);
    EXPECT_EQ(cancelled.StatusCode, 200);
    EXPECT_NE(cancelled.Content.indexOf("Sign-in cancelled."), -1);
    EXPECT_EQ(StatusOf(code), "CANCELLED");
    EXPECT_EQ(Browse("POST", Page(), "code=" + code + "&decision=approve").StatusCode, 404);
    // Unlike an approval, a cancellation can be polled again, and the late approve has not changed
    // it.
    EXPECT_EQ(StatusOf(code), "CANCELLED");
}

TEST_F(ApprovalPageTest, ThePageRefusesWhatItCannotDecide) {
    const std::string code = NewPairing();
    struct Case {
        const char* Name;
        QByteArray Method;
        std::string Url;
        std::string Form;
        int Status;
    };
    const std::string api = Server.BaseUrl();
    // Cutting 11 characters removes "device/auth" from the page's address and keeps the slash
    // before it, so the API path lands on the page's port.
    const Case cases[] = {
        {"unknown code", "POST", Page(), "code=NOPE-0000&decision=approve", 404},
        {"no code", "POST", Page(), "decision=approve", 404},
        {"unknown decision", "POST", Page(), "code=" + code + "&decision=maybe", 400},
        {"other method", "PUT", Page(), "", 405},
        {"the API is not served on the page's port", "GET", Page().substr(0, Page().size() - 11) + "v1/me", "", 404},
        {"the page's path is not served on the API port", "GET", api + "device/auth?code=" + code, "", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Browse(c.Method, c.Url, c.Form).StatusCode, c.Status);
    }
    // The "maybe" decision used the real code, so this shows that a refused post leaves the
    // pairing open.
    EXPECT_EQ(StatusOf(code), "PENDING");

    // Whatever comes in the address is shown as text, never as markup.
    const auto page = Browse("GET", Page() + "?code=%3Cscript%3Ealert(1)%3C%2Fscript%3E%22");
    // The search covers the whole page, so it also fails if the page gets a plain script tag of
    // its own.
    EXPECT_EQ(page.Content.indexOf("<script>"), -1);
    EXPECT_NE(page.Content.indexOf("&lt;script&gt;alert(1)&lt;/script&gt;&quot;"), -1) << page.Content.toStdString();
}

TEST_F(ApprovalPageTest, ACodePastItsExpiryCannotBeApprovedLate) {
    const std::string code = NewPairing();
    // Moves the manual clock that the server runs on, so the code expires without any real
    // waiting.
    Clock->Advance(TimeSpan::FromMinutes(10));
    EXPECT_EQ(Browse("POST", Page(), "code=" + code + "&decision=approve").StatusCode, 404);
    // The direct call has to refuse as well, so the expiry rule does not depend on the page.
    EXPECT_FALSE(Server.ApprovePairing(code));
    EXPECT_EQ(StatusOf(code), "EXPIRED");
}

} // namespace
} // namespace Norv::Vorerev::Auth::Http
