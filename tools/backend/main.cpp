// The local backend on 127.0.0.1 (port 8082 unless "--port N" says otherwise), with its
// approval page on port 3000 unless "--page-port N" says otherwise, and the live session
// "/ws/desktop" on port 8083 unless "--ws-port N" says otherwise. "--broker-directory FILE" gives
// the brokers the search finds (see LocalWsBackend::LoadBrokerDirectory for the file's shape).
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/Tools/Backend/LocalBackendServer.h"
#include "Norv/Vorerev/Tools/Backend/LocalWsBackend.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

// Reads the switches, brings up the HTTP API, the approval page and the live session in that
// order, then gives the thread to the Qt event loop that both server objects need. The HTTP server
// comes first because the live session asks it about each token, and because it is later told the
// live session's address. Both objects are locals of main, so they last until exec returns. A bad
// switch, port value or directory file ends the program with 2, a port that cannot be opened with
// 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::uint16_t port = 8082;
    std::uint16_t pagePort = 3000;
    std::uint16_t wsPort = 8083;
    std::string brokerDirectory;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        // A switch given last without its value fails the i + 1 test and falls through to the
        // usage text, so "--port" alone returns 2.
        if (args[i] == "--port" && i + 1 < args.size()) {
            bool ok = false;
            const uint value = args[++i].toUInt(&ok);
            // The upper bound has to be tested before the cast: 65536 would wrap to 0, which asks
            // for a free port. A plain 0 passes and does just that.
            if (!ok || value > 65535) {
                std::fprintf(stderr, "local-backend: invalid port '%s'\n", qPrintable(args[i]));
                return 2;
            }
            port = static_cast<std::uint16_t>(value);
        } else if (args[i] == "--page-port" && i + 1 < args.size()) {
            bool ok = false;
            const uint value = args[++i].toUInt(&ok);
            if (!ok || value > 65535) {
                std::fprintf(stderr, "local-backend: invalid page port '%s'\n", qPrintable(args[i]));
                return 2;
            }
            pagePort = static_cast<std::uint16_t>(value);
        } else if (args[i] == "--ws-port" && i + 1 < args.size()) {
            bool ok = false;
            const uint value = args[++i].toUInt(&ok);
            if (!ok || value > 65535) {
                std::fprintf(stderr, "local-backend: invalid WebSocket port '%s'\n", qPrintable(args[i]));
                return 2;
            }
            wsPort = static_cast<std::uint16_t>(value);
        } else if (args[i] == "--broker-directory" && i + 1 < args.size()) {
            brokerDirectory = args[++i].toStdString();
        } else if (args[i] == "--envelope") {
            // handled below
        } else {
            std::fprintf(stderr, "usage: local-backend [--port N] [--page-port N] [--ws-port N] [--broker-directory FILE] [--envelope]\n");
            return 2;
        }
    }
    Norv::Vorerev::Tools::Backend::LocalBackendServer server(std::make_shared<Norv::Base::SystemTimeProvider>());
    // The loop only accepts the switch; its effect is applied here because the server does not
    // exist until the loop is done.
    server.SetWrapInEnvelope(args.contains("--envelope"));
    if (!server.Listen(port)) {
        std::fprintf(stderr, "local-backend: cannot listen on 127.0.0.1:%u\n", static_cast<unsigned>(port));
        return 1;
    }
    if (!server.ListenApprovalPage(pagePort)) {
        std::fprintf(stderr, "local-backend: cannot listen on 127.0.0.1:%u\n", static_cast<unsigned>(pagePort));
        return 1;
    }
    std::printf("local-backend listening on %s\n", server.BaseUrl().c_str());
    std::printf("approval page on %s\n", server.ApprovalPageUrl().c_str());
    // The live session, open to the HTTP side's signed-in sessions only, with a PING every 15 s.
    Norv::Vorerev::Tools::Backend::LocalWsBackend live(std::make_shared<Norv::Base::SystemTimeProvider>());
    // The lambda may hold a reference because server is declared before live and so is destroyed
    // after it.
    live.SetTokenValidator([&server](const std::string& token) { return server.IsAccessTokenValid(token); });
    live.SetPingInterval(Norv::Base::TimeSpan::FromSeconds(15));
    if (!brokerDirectory.empty()) {
        std::string error;
        auto companies = Norv::Vorerev::Tools::Backend::LocalWsBackend::LoadBrokerDirectory(brokerDirectory, error);
        if (!companies) {
            std::fprintf(stderr, "local-backend: %s\n", error.c_str());
            return 2;
        }
        live.SetBrokerDirectory(std::move(*companies));
    }
    if (!live.Listen(wsPort)) {
        std::fprintf(stderr, "local-backend: cannot listen on 127.0.0.1:%u\n", static_cast<unsigned>(wsPort));
        return 1;
    }
    // With "--ws-port 0" the real port is known only after Listen, so the address cannot be handed
    // over earlier.
    server.SetWsBaseUrl(live.Url());
    std::printf("live session on %s\n", live.Url().c_str());
    // Output to a pipe or file is normally buffered; without the flush, a process waiting for
    // these lines could see nothing while exec runs.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
