// The application log as the trading loop feels it: how many lines per second the writer puts
// into the daily file, and what one LogInformation call costs the caller with the file sink
// attached, while the writer keeps up and while it is held up (a stalled disk).
#include "BenchFolder.h"
#include "Norv/Base/LoggerFactory.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileLogSink.h"
#include "Norv/Vorerev/App/Services/Logging/RollingFileWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Norv::Vorerev::App::Services::Logging;
using Norv::Base::Instant;
using Norv::Base::LogLevel;

namespace {

using Norv::Bench::BenchFolder;

RollingFileLoggerOptions OptionsIn(const std::filesystem::path& folder, int capacity = 1024) {
    RollingFileLoggerOptions options;
    options.Directory = folder.string();
    options.QueueCapacity = capacity;
    return options;
}

// An entry whose line is 200 bytes with its CR LF.
RollingFileLogEntry LineOf200Bytes() {
    RollingFileLogEntry entry;
    entry.Timestamp = Instant::FromUtc(2025, 3, 14, 8, 9, 10);
    entry.Level = LogLevel::Information;
    entry.Category = "Norv.Vorerev.Engine.StrategyHost";
    entry.EventId = {1002, "LogHedgingStrategyStarting"};
    const std::size_t head = RollingFileWriter::Format(entry).size();
    entry.Message = std::string(200 - head, 'x');
    return entry;
}

// Lines per second through the background writer: a full queue, released at once.
void BM_DailyFileLinesPerSecond(benchmark::State& state) {
    constexpr int Lines = 20'000;
    const RollingFileLogEntry entry = LineOf200Bytes();
    if (RollingFileWriter::Format(entry).size() != 200) {
        state.SkipWithError("line is not 200 bytes");
        return;
    }
    for (auto _ : state) {
        BenchFolder folder("norv-logbench");
        RollingFileWriter writer(OptionsIn(folder.Path(), Lines));
        {
            auto hold = writer.HoldForTesting();
            for (int i = 0; i < Lines; ++i) {
                writer.TryWrite(entry);
            }
            const auto start = std::chrono::steady_clock::now();
            hold.Release();
            writer.Dispose();  // returns once every queued line is in the file
            const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime(elapsed);
        }
        if (writer.DroppedCount() != 0) {
            state.SkipWithError("lines were dropped");
        }
    }
    state.SetItemsProcessed(state.iterations() * Lines);
    state.SetBytesProcessed(state.iterations() * Lines * 200);
}
BENCHMARK(BM_DailyFileLinesPerSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The cost of one call to the caller, median and 99th percentile.
void LogInformationCost(benchmark::State& state, bool writerHeld) {
    BenchFolder folder("norv-logbench");
    auto clock = std::make_shared<Norv::Base::SystemTimeProvider>();
    auto writer = std::make_shared<RollingFileWriter>(OptionsIn(folder.Path()));
    auto factory = std::make_shared<Norv::Base::LoggerFactory>(Norv::Base::LogLevelFilter(), clock);
    factory->AddSink(std::make_shared<RollingFileLogSink>(writer, clock));
    auto logger = factory->CreateLogger("Norv.Vorerev.Engine.StrategyHost");
    WriterHold::Lease hold;
    if (writerHeld) {
        hold = writer->HoldForTesting();
    }
    const std::string instance = "inst-7f3a9c";
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        logger->LogInformation(Norv::Base::EventId{1002, "LogHedgingStrategyStarting"},
                               "Strategy host started instance '{InstanceId}' with {AccountCount} account(s).", instance, 2);
        samples.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))]; };
    state.counters["median_ns"] = at(0.50);
    state.counters["p99_ns"] = at(0.99);
    state.counters["dropped"] = static_cast<double>(writer->DroppedCount());
    hold.Release();
    writer->Dispose();
}

void BM_LogInformationWriterRunning(benchmark::State& state) { LogInformationCost(state, false); }
void BM_LogInformationWriterHeldUp(benchmark::State& state) { LogInformationCost(state, true); }
BENCHMARK(BM_LogInformationWriterRunning)->Iterations(200'000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_LogInformationWriterHeldUp)->Iterations(200'000)->Unit(benchmark::kNanosecond);

} // namespace
