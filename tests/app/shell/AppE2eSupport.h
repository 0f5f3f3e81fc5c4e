// What the program's end-to-end runs share: the local backend in this process, a launcher that
// records what "Open in browser" asks for, the approval page's form post and the host options
// that point the program at that backend.
#pragma once

#include "Norv/Base/ServiceProvider.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/App/Services/IExternalUriLauncher.h"
#include "Norv/Vorerev/App/Shell/AppHost.h"
#include "Norv/Vorerev/Tools/Backend/LocalBackendServer.h"
#include "Norv/Vorerev/Tools/Backend/LocalWsBackend.h"

#include "Norv/Testing/EventLoopWaits.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace Norv::Testing::AppE2e {

// Runs the event loop until the condition holds, for up to 30 s of real time.
inline bool PumpUntil(const std::function<bool()>& condition, int limitMs = 60000) {
    return Norv::Testing::PumpUntil(condition, limitMs, 20);
}

class RecordingLauncher final : public Norv::Vorerev::App::Services::IExternalUriLauncher {
public:
    QCoro::Task<void> OpenAsync(QString address, std::stop_token) override {
        Opened.push_back(address);
        co_return;
    }
    std::vector<QString> Opened;
};

// The sign-in backend and its live session, listening on free loopback ports.
struct LocalBackend {
    std::shared_ptr<Norv::Base::SystemTimeProvider> Clock = std::make_shared<Norv::Base::SystemTimeProvider>();
    Norv::Vorerev::Tools::Backend::LocalBackendServer Server{Clock};
    Norv::Vorerev::Tools::Backend::LocalWsBackend Live{Clock};

    void Listen() {
        ASSERT_TRUE(Server.Listen(0));
        ASSERT_TRUE(Server.ListenApprovalPage(0));
        Live.SetTokenValidator([this](const std::string& token) { return Server.IsAccessTokenValid(token); });
        ASSERT_TRUE(Live.Listen(0));
        Server.SetWsBaseUrl(Live.Url());
    }

    // The program pointed at this backend, its browser launches recorded.
    Norv::Vorerev::App::Shell::AppHost::Options HostOptions(std::shared_ptr<RecordingLauncher> launcher) const {
        Norv::Vorerev::App::Shell::AppHost::Options options;
        options.Configuration = Norv::Base::Configuration::FromValues(
            {{"Auth:PublicApiBaseUri", Server.BaseUrl()}, {"Auth:WsBaseUri", Live.Url()}});
        options.Substitutes = [launcher = std::move(launcher)](Norv::Base::ServiceCollection& services) {
            services.AddSingletonInstance<Norv::Vorerev::App::Services::IExternalUriLauncher>(launcher);
        };
        return options;
    }
};

// What the approval page's form sends when the user approves in the browser; the HTTP status.
inline int PostApproval(const QString& approveUrl, const QString& code) {
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(approveUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("code"), code);
    form.addQueryItem(QStringLiteral("decision"), QStringLiteral("approve"));
    QNetworkReply* reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    EXPECT_TRUE(PumpUntil([reply] { return reply->isFinished(); }, 60000));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

} // namespace Norv::Testing::AppE2e
