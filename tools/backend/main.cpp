// The local backend on 127.0.0.1 (port 8082 unless "--port N" says otherwise).
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/Tools/Backend/LocalBackendServer.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::uint16_t port = 8082;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == "--port" && i + 1 < args.size()) {
            bool ok = false;
            const uint value = args[++i].toUInt(&ok);
            if (!ok || value > 65535) {
                std::fprintf(stderr, "local-backend: invalid port '%s'\n", qPrintable(args[i]));
                return 2;
            }
            port = static_cast<std::uint16_t>(value);
        } else if (args[i] == "--envelope") {
            // handled below
        } else {
            std::fprintf(stderr, "usage: local-backend [--port N] [--envelope]\n");
            return 2;
        }
    }
    Norv::Vorerev::Tools::Backend::LocalBackendServer server(std::make_shared<Norv::Base::SystemTimeProvider>());
    server.SetWrapInEnvelope(args.contains("--envelope"));
    if (!server.Listen(port)) {
        std::fprintf(stderr, "local-backend: cannot listen on 127.0.0.1:%u\n", static_cast<unsigned>(port));
        return 1;
    }
    std::printf("local-backend listening on %s\n", server.BaseUrl().c_str());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
