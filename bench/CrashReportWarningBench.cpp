// One Warning as the trading loop or the UI thread feels it with crash reporting on: the
// application log's file sink and the crash-report sink attached as the program attaches them,
// the client's breadcrumb ring full (100 entries of typical length), and the event built,
// scrubbed and queued on the calling thread. Sending happens on the client's own thread, to a
// loopback address where nothing listens.
#include "BenchFolder.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Base/Configuration.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryEventTracker.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryHost.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryLogSink.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileLogSink.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Norv::Vorerev::App::Services;

namespace {

using Norv::Bench::BenchFolder;

void BM_WarningWithAFullBreadcrumbRing(benchmark::State& state) {
    BenchFolder folder("norv-crashbench");
    auto clock = std::make_shared<Norv::Base::SystemTimeProvider>();
    Logging::RollingFileLoggerOptions fileOptions;
    fileOptions.Directory = folder.Path().string();
    fileOptions.QueueCapacity = 1 << 16;
    auto writer = std::make_shared<Logging::RollingFileWriter>(fileOptions);

    // Port 9 (discard) on loopback: every send is refused at once, off the calling thread.
    const std::vector<std::pair<std::string, std::string>> settings{{"Sentry:Dsn", "http://key@127.0.0.1:9/42"}};
    Diagnostics::SentryHost host(Norv::Base::Configuration::FromValues(settings).GetSection("Sentry"), "1.4.2",
                                 std::make_shared<Diagnostics::SentryEventTracker>(), clock, nullptr);
    if (!host.IsEnabled()) {
        state.SkipWithError("crash reporting did not start");
        return;
    }
    auto client = host.Client();

    Norv::Base::LoggerFactory loggers;
    loggers.AddSink(std::make_shared<Logging::RollingFileLogSink>(writer, clock));
    loggers.AddSink(std::make_shared<Diagnostics::SentryLogSink>([client] { return client; }));
    auto logger = loggers.CreateLogger("Norv.Vorerev.Engine.Runtime.StrategyBase");

    // The ring full of what a session logs: connections, orders, paths.
    for (int i = 0; i < 100; ++i) {
        logger->LogInformation(Norv::Base::EventId{1002, "LogOrderPlaced"},
                               "Order {Ticket} placed on account {Account} at {Price} (lots {Lots}) from /home/trader/"
                               ".local/share/Norv/vorerev",
                               100000 + i, "ICMarkets-Demo-51234567", "1.08431", "0.10");
    }

    std::int64_t n = 0;
    for (auto _ : state) {
        logger->LogWarning(Norv::Base::EventId{1107, "LogQuoteStalled"},
                           "Quote stream for {Account} stalled after {Seconds} s; last tick at {Price}",
                           "ICMarkets-Demo-51234567", ++n, "1.08431");
    }
    state.SetItemsProcessed(state.iterations());
    host.Dispose();
    writer->Dispose();
}
BENCHMARK(BM_WarningWithAFullBreadcrumbRing)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

} // namespace

int main(int argc, char** argv) {
    // The client's sender thread runs a Qt event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
