// Quote fan-out: from the server's price change to the client's OnQuote handler, over loopback.
#include "Norv/TradeServerSim/TradeServer.h"

#include "VorerevAPI/MT4Server/QuoteClient.h"

#include "Norv/Base/ManualTimeProvider.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using Norv::Base::Decimal;

// One symbol and one account are enough for the benchmark; the login and password must match those
// given to QuoteClient below.
Norv::TradeServerSim::ServerConfig BenchConfig() {
    Norv::TradeServerSim::ServerConfig config;
    config.ControlPort = -1;
    // With no feed timer, random-walk quotes do not mix with the ones the benchmark sends and
    // times.
    config.Quotes.Interval = Norv::Base::TimeSpan::Zero();
    Norv::TradeServerSim::SymbolConfig symbol;
    symbol.Name = "EURUSD";
    symbol.InitialBid = Decimal::Parse("1.1");
    config.Symbols.push_back(symbol);
    Norv::TradeServerSim::AccountConfig account;
    account.Login = 1001;
    account.SetPasswords("bench-password");
    account.Balance = 10000;
    config.Accounts.push_back(account);
    return config;
}

void BM_QuotePushToEvent(benchmark::State& state) {
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>();
    Norv::TradeServerSim::TradeServer server(BenchConfig(), clock);
    server.Start();
    VorerevAPI::MT4Server::QuoteClient client(1001, "bench-password", "127.0.0.1", server.Port(), clock);
    client.Connect();
    std::mutex mutex;
    std::condition_variable arrived;
    std::uint64_t seen = 0;
    // The count is guarded because the measuring loop reads it under the same mutex. The handler
    // is added before Subscribe so that early quotes find it in place.
    client.OnQuote.Add([&](VorerevAPI::MT4Server::QuoteClient&, const VorerevAPI::MT4Server::QuoteEventArgs&) {
        {
            std::lock_guard guard(mutex);
            ++seen;
        }
        arrived.notify_one();
    });
    client.Subscribe({"EURUSD"});
    std::vector<double> micros;
    std::uint64_t sent = 0;
    Decimal bid = Decimal::Parse("1.1");
    const Decimal step = Decimal::Parse("0.00001");
    for (auto _ : state) {
        // Moving the bid each time makes every quote a real price change. The first round sends
        // bid 1.10001 and ask 1.10002.
        bid += step;
        const auto start = std::chrono::steady_clock::now();
        server.SetQuote("EURUSD", bid, bid + step);
        ++sent;
        std::unique_lock lock(mutex);
        // The predicate is tested before sleeping, so a quote that arrives between SetQuote and
        // this wait is not missed.
        arrived.wait(lock, [&] { return seen >= sent; });
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["median_us"] = micros[micros.size() / 2];
        // With 5000 sorted samples the median is element 2500 and the 99th percentile element
        // 4950.
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
    // The handler refers to mutex, arrived and seen, which are declared after client and so
    // destroyed before it; the link is closed while they still exist.
    client.Disconnect();
    server.Stop();
}
// Real time is what counts here, as the loop thread spends the wait asleep and CPU time would
// leave that out.
BENCHMARK(BM_QuotePushToEvent)->UseRealTime()->Iterations(5000);

} // namespace
