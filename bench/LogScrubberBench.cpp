// What scrubbing costs the application log's writer per line: every line goes through the crash
// reports' scrubber before it is written, on the writer's own thread. A plain line, lines that
// carry what the scrubber takes out, and a long line with an exception's text.
#include "Norv/Vorerev/App/Services/Diagnostics/SentryPiiScrubber.h"

#include <benchmark/benchmark.h>

#include <string>

using Norv::Vorerev::App::Services::Diagnostics::SentryPiiScrubber;

namespace {

constexpr const char* Home = "/home/alice";

void ScrubLine(benchmark::State& state, const std::string& line) {
    for (auto _ : state) {
        std::string scrubbed = SentryPiiScrubber::Scrub(line, Home);
        benchmark::DoNotOptimize(scrubbed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(line.size()));
}

void BM_ScrubPlainLine(benchmark::State& state) {
    ScrubLine(state, "2025-03-14 08:09:10Z INFO  Norv.Vorerev.Engine.StrategyHost(LogHedgingStrategyStarting) "
                     "{Instance 7} Starting the hedging strategy on EURUSD with 2 legs at 0.10 lots.\r\n");
}
BENCHMARK(BM_ScrubPlainLine);

void BM_ScrubLineWithSecrets(benchmark::State& state) {
    ScrubLine(state, "2025-03-14 08:09:10Z INFO  Norv.Vorerev.Auth.Http.PublicApiClient "
                     "GET /v1/device-login/status?pairingCode=ABCD-EF23 -> 200 from /home/alice/.local/share/Norv "
                     "Authorization: Bearer eyJhbGciOi.eyJzdWIiOi.c2lnbmF0dXJl mail ann@example.com\r\n");
}
BENCHMARK(BM_ScrubLineWithSecrets);

void BM_ScrubLongLineWithException(benchmark::State& state) {
    std::string line = "2025-03-14 08:09:10Z ERROR Norv.Vorerev.Platforms.Mt4.Mt4Adapter(LogOrderSendFailed) "
                       "The order could not be sent.\r\n";
    for (int i = 0; i < 8; ++i) {
        line += "Norv::Base::IOException: the connection to 127.0.0.1:44321 closed while reading frame " +
                std::to_string(i) + " ---> ";
    }
    line += "\r\n";
    ScrubLine(state, line);
}
BENCHMARK(BM_ScrubLongLineWithException);

} // namespace
