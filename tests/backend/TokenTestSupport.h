#pragma once

#include "BackendTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Vorerev/Auth/Http/RefreshingHttpHandler.h"
#include "Norv/Vorerev/Auth/Http/TokenRefresher.h"
#include "Norv/Vorerev/Auth/Identity/TokenSet.h"
#include "Norv/Vorerev/Auth/State/SqliteTokenStore.h"
#include "Norv/Vorerev/Auth/Ws/IDiagnosticReporter.h"
#include "Norv/Vorerev/Credentials/ICredentialVault.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::Auth::Identity {
// Failure messages show the whole set; these are test tokens.
inline void PrintTo(const TokenSet& tokens, std::ostream* out) {
    *out << tokens.ToString() << " AccessToken=" << tokens.AccessToken << " RefreshToken=" << tokens.RefreshToken;
}
} // namespace Norv::Vorerev::Auth::Identity

namespace Norv::Vorerev::Auth::Testing {

// The credential vault as a map, with switches for the failures the token store must survive.
class FakeVault : public Norv::Vorerev::Credentials::ICredentialVault {
public:
    std::atomic<bool> ThrowOnDelete{false};
    // Get calls numbered from 1; from this one on they throw (0: never).
    std::atomic<int> ThrowOnGetFrom{0};
    // Counts every call, including those that throw, so a test can set ThrowOnGetFrom to Gets + 1
    // to fail the next one.
    std::atomic<int> Gets{0};
    std::atomic<int> Sets{0};

    std::optional<std::string> Get(std::string_view key, std::stop_token = {}) override {
        // Counted before the check so that the number includes this call. With Gets at 3 and
        // ThrowOnGetFrom at 4, this call becomes number 4 and throws, as do later ones until the
        // switch is set back to 0.
        const int call = ++Gets;
        if (ThrowOnGetFrom > 0 && call >= ThrowOnGetFrom) {
            throw Norv::Base::IOException("vault unavailable");
        }
        std::lock_guard guard(m_mutex);
        auto found = m_values.find(std::string(key));
        return found == m_values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }

    void Set(std::string_view key, std::string_view value, std::stop_token = {}) override {
        ++Sets;
        std::lock_guard guard(m_mutex);
        m_values[std::string(key)] = std::string(value);
    }

    void Delete(std::string_view key, std::stop_token = {}) override {
        // Throws before the map is touched, so the entry outlives a failed delete.
        if (ThrowOnDelete) {
            throw Norv::Base::IOException("vault delete failed");
        }
        std::lock_guard guard(m_mutex);
        m_values.erase(std::string(key));
    }

    bool IsInMemory() const noexcept override { return true; }

    // Reads an entry for an assertion without counting as a Get and without obeying
    // ThrowOnGetFrom, so looking at the vault does not shift the numbering of the calls under
    // test.
    std::optional<std::string> Peek(const std::string& key) const {
        std::lock_guard guard(m_mutex);
        auto found = m_values.find(key);
        return found == m_values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }

private:
    // Mutable so that the const Peek can lock it.
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_values;
};

// The suffix marks each text field, so sets made with different suffixes can be told apart: "2"
// gives at_2, rt_2 and session-2. Access runs out 15 minutes after the given time and refresh 30
// days after it.
inline Identity::TokenSet SampleTokens(const Norv::Base::Instant& now, const std::string& suffix = "1") {
    return Identity::TokenSet{"at_" + suffix,
                              now + Norv::Base::TimeSpan::FromMinutes(15),
                              "rt_" + suffix,
                              now + Norv::Base::TimeSpan::FromDays(30),
                              "session-" + suffix,
                              "user-" + suffix,
                              "device-" + suffix};
}

// Records every diagnostic it is given.
class RecordingReporter : public Ws::IDiagnosticReporter {
public:
    struct Report {
        std::string Code;
        std::string Level;
        std::optional<std::string> Detail;
        bool operator==(const Report&) const = default;
    };

    QCoro::Task<void> ReportAsync(std::string code, std::string level, std::optional<std::string> detail,
                                  std::stop_token) override {
        // There is no suspension point in this coroutine, so the lock is never held across one.
        std::lock_guard guard(m_mutex);
        m_reports.push_back(Report{std::move(code), std::move(level), std::move(detail)});
        co_return;
    }

    // Returns a copy made under the lock, so the caller can go through it while further reports
    // arrive.
    std::vector<Report> Reports() const {
        std::lock_guard guard(m_mutex);
        return m_reports;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Report> m_reports;
};

// The local backend and a client whose pipeline has the refreshing stage, over a token store in
// memory and the refresher, all on one manual clock.
class TokenFlowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port. The address is known only once the server
        // listens, so this has to come before BaseUrl is read.
        ASSERT_TRUE(Server.Listen(0));
        // The parts form a ring: the client is built on the pipeline, the pipeline on the handler,
        // the handler on the refresher, and the refresher needs the client. The lambda breaks it
        // by reading Client only when called, after the last line of SetUp has set it.
        Refresher = std::make_shared<Http::TokenRefresher>([this] { return Client; }, Store, Clock, Logger, Reporter);
        Handler = std::make_shared<Http::RefreshingHttpHandler>(Store, Refresher, Logger);
        AuthOptions options;
        options.PublicApiBaseUri = Core::AbsoluteUri::Parse(Server.BaseUrl());
        // The last argument always yields 0.5, so whatever the pipeline derives from it is the
        // same in every run.
        Http = Http::PublicApiPipeline::Build(options, Clock, Handler, nullptr, nullptr, {}, [] { return 0.5; });
        Client = std::make_shared<Http::PublicApiClient>(Http);
    }

    // A session of the local backend, stored with an access expiry `left` ahead of the client's clock.
    Identity::TokenSet SignIn(Norv::Base::TimeSpan left) {
        const auto session = Server.IssueSession();
        // Only the access expiry is made up here; the rest is the server's own session. A zero or
        // negative `left` gives a token that has already run out by the client's reckoning,
        // whatever the server holds for it.
        Identity::TokenSet tokens{session.AccessToken,    Clock->GetUtcNow() + left, session.RefreshToken,
                                  session.RefreshExpiresAt, session.SessionId,      session.UserSubjectId,
                                  session.DeviceSubjectId};
        Await(Store->SaveAsync(tokens, {}));
        return tokens;
    }

    std::optional<Identity::TokenSet> Stored() { return Await(Store->LoadAsync({})); }
    // Counted at the server, so it shows the refreshes that really went out, not those asked for.
    int RefreshCalls() const { return Server.CountOf("POST", "/v1/auth/refresh"); }

    std::vector<Tools::Backend::RecordedRequest> RequestsTo(const QByteArray& method, const QByteArray& path) const {
        std::vector<Tools::Backend::RecordedRequest> found;
        for (const auto& request : Server.Requests()) {
            // Method and path must both match exactly; the matches keep the server's order.
            if (request.Method == method && request.Path == path) found.push_back(request);
        }
        return found;
    }

    static std::string BearerOf(const Tools::Backend::RecordedRequest& request) {
        const auto header = request.Header("Authorization");
        // Returns the whole header value. The marker makes a request sent without the header show
        // up plainly in a failed comparison.
        return header ? header->toStdString() : std::string("<none>");
    }

    // Declared first because the initialisers of the server and the store below copy this pointer;
    // Vault and Logger likewise have to precede Store.
    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock =
        std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2024, 1, 1, 10));
    Tools::Backend::LocalBackendServer Server{Clock};
    std::shared_ptr<FakeVault> Vault = std::make_shared<FakeVault>();
    std::shared_ptr<Norv::Testing::CapturingLogger> Logger = std::make_shared<Norv::Testing::CapturingLogger>();
    std::shared_ptr<State::SqliteTokenStore> Store =
        std::make_shared<State::SqliteTokenStore>(Vault, Clock, ":memory:", "auth.tokens", Logger);
    std::shared_ptr<RecordingReporter> Reporter = std::make_shared<RecordingReporter>();
    // This and the three members after it stay null until SetUp fills them, in the order in which
    // they are declared.
    std::shared_ptr<Http::TokenRefresher> Refresher;
    std::shared_ptr<Http::RefreshingHttpHandler> Handler;
    std::shared_ptr<Http::BackendHttpClient> Http;
    std::shared_ptr<Http::PublicApiClient> Client;
};

} // namespace Norv::Vorerev::Auth::Testing
