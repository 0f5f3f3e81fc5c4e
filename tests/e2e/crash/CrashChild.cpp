// The program over the files and brokers the crash tests give it: it starts one hedging instance and
// runs its first execution set up to a chosen point, writes 'K' to descriptor 3 and stays there
// until it is killed. 'W' on the same descriptor says the instance waits for its entry.
//
// Usage: norv_e2e_crash_child <point> <ledger> <vault> <vault key> <name A> <address A> <login A>
//                             <name B> <address B> <login B>
// point: before-sends   every order send is held before it leaves
//        between-sends  leg A's order goes out and is answered; leg B's is held before it leaves
//        after-fills    nothing is held; the point is reached once the ledger holds the set Hedging
//        after-skips    nothing is held; the point is reached once a run of skipped entries
//                       has spanned its bound and its row is in the ledger, nothing after it
#include "../E2eFixture.h"

#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include <unistd.h>

#include <cstdio>
#include <future>
#include <string>

namespace {

using namespace Norv::E2eTesting;

constexpr int MarkFd = 3;
constexpr std::chrono::seconds Patience{60};

void Mark(char mark) {
    if (::write(MarkFd, &mark, 1) != 1) std::_Exit(4);
}

[[noreturn]] void HoldUntilKilled() {
    std::promise<void> never;
    never.get_future().wait();
    std::_Exit(5);
}

// Holds the order sends of both legs as the chosen point asks; everything else passes through.
class SendGate {
public:
    explicit SendGate(bool letAThrough) : m_letAThrough(letAThrough) {}

    Abs::BrokerOrderSubmitResult Send(bool legA, const std::function<Abs::BrokerOrderSubmitResult()>& send) {
        if (legA && m_letAThrough) {
            auto result = send();
            {
                std::lock_guard lock(m_mutex);
                m_aAnswered = true;
            }
            m_changed.notify_all();
            return result;
        }
        if (m_letAThrough) {
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait_for(lock, Patience, [&] { return m_aAnswered; })) std::_Exit(6);
        }
        {
            std::lock_guard lock(m_mutex);
            if (!m_marked) Mark('K');
            m_marked = true;
        }
        HoldUntilKilled();
    }

private:
    const bool m_letAThrough;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_aAnswered = false;
    bool m_marked = false;
};

// A platform whose order sends pass the gate.
class GatedPlatform final : public Abs::IPlatformApi {
public:
    GatedPlatform(std::shared_ptr<Abs::IPlatformApi> inner, bool legA, std::shared_ptr<SendGate> gate)
        : m_inner(std::move(inner)), m_legA(legA), m_gate(std::move(gate)) {}

    Norv::Vorerev::Core::AccountId AccountId() const override { return m_inner->AccountId(); }
    Abs::PlatformConnectionState State() const override { return m_inner->State(); }
    std::optional<std::string> ConnectedAddress() const override { return m_inner->ConnectedAddress(); }
    std::optional<TimeSpan> LastNetworkRtt() const override { return m_inner->LastNetworkRtt(); }
    void Connect(std::stop_token token) override { m_inner->Connect(token); }
    void Disconnect(std::stop_token token) override { m_inner->Disconnect(token); }
    void RefreshSymbols(std::stop_token token) override { m_inner->RefreshSymbols(token); }
    Abs::BrokerOrderPreflightResult PreflightOrder(const Abs::OrderSubmitRequest& request,
                                                   std::stop_token token) override {
        return m_inner->PreflightOrder(request, token);
    }
    Abs::BrokerOrderSubmitResult PlaceOrder(const Abs::OrderSubmitRequest& request, std::stop_token token) override {
        return m_gate->Send(m_legA, [&] { return m_inner->PlaceOrder(request, token); });
    }
    Abs::ModifyOrderTpSlResult ModifyOrderTpSl(const Abs::ModifyOrderTpSlRequest& request,
                                               std::stop_token token) override {
        return m_inner->ModifyOrderTpSl(request, token);
    }
    Abs::CloseOrderResult CloseOrder(const Abs::CloseOrderRequest& request, std::stop_token token) override {
        return m_inner->CloseOrder(request, token);
    }
    Abs::BrokerAccountInfo QueryAccount(std::stop_token token) override { return m_inner->QueryAccount(token); }
    std::vector<Abs::PlatformOrderSnapshot> QueryOpenOrders(std::stop_token token) override {
        return m_inner->QueryOpenOrders(token);
    }
    std::optional<Abs::CloseOrderResult> QueryClosedOrder(const Norv::Vorerev::Core::OrderId& orderId,
                                                          std::stop_token token) override {
        return m_inner->QueryClosedOrder(orderId, token);
    }
    using IPlatformApi::SubscribeQuotes;
    Norv::Base::Subscription SubscribeQuotes(const Norv::Vorerev::Core::Symbol& symbol,
                                             std::shared_ptr<Norv::Base::IObserver<Abs::QuoteTick>> observer) override {
        return m_inner->SubscribeQuotes(symbol, std::move(observer));
    }
    Norv::Base::IObservable<Abs::PlatformConnectionState>& ConnectionStates() override {
        return m_inner->ConnectionStates();
    }
    Norv::Base::IObservable<Abs::PlatformEvent>& Events() override { return m_inner->Events(); }
    Norv::Base::IObservable<Abs::Unit>& SymbolsRefreshed() override { return m_inner->SymbolsRefreshed(); }
    std::shared_ptr<const SymbolMap> Symbols() const override { return m_inner->Symbols(); }
    std::optional<Decimal> CalculateOrderProfit(const Norv::Vorerev::Core::Symbol& symbol, Abs::OrderSide side,
                                                const Decimal& volume, const Decimal& openPrice,
                                                const Decimal& currentPrice) const override {
        return m_inner->CalculateOrderProfit(symbol, side, volume, openPrice, currentPrice);
    }
    void Dispose() override { m_inner->Dispose(); }

private:
    std::shared_ptr<Abs::IPlatformApi> m_inner;
    const bool m_legA;
    std::shared_ptr<SendGate> m_gate;
};

int Run(int argc, char** argv) {
    if (argc != 11) {
        std::fprintf(stderr, "norv_e2e_crash_child: expected 10 arguments, got %d\n", argc - 1);
        return 2;
    }
    const std::string point = argv[1];
    const ProcessFiles files{argv[3], argv[4], argv[2]};
    const BrokerEndpoint a{argv[5], argv[6], std::stoi(argv[7])};
    const BrokerEndpoint b{argv[8], argv[9], std::stoi(argv[10])};
    if (point != "before-sends" && point != "between-sends" && point != "after-fills" && point != "after-skips") {
        std::fprintf(stderr, "norv_e2e_crash_child: unknown point '%s'\n", point.c_str());
        return 2;
    }

    Pulse pulse;
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Start);
    Program app(files, a, b, clock, pulse);
    app.Connect();
    Engine::PlatformAccountList accounts = app.Accounts();
    if (point != "after-fills" && point != "after-skips") {
        auto gate = std::make_shared<SendGate>(point == "between-sends");
        accounts = std::make_shared<const std::vector<std::shared_ptr<Abs::IPlatformApi>>>(
            std::vector<std::shared_ptr<Abs::IPlatformApi>>{std::make_shared<GatedPlatform>(app.A->Platform, true, gate),
                                                            std::make_shared<GatedPlatform>(app.B->Platform, false, gate)});
    }
    Engine::StartHedgingRequest request;
    request.Config = E2eConfig();
    request.Accounts = accounts;
    request.TemplateId = TemplateId;
    request.ConfigSnapshotJson = Engine::HedgingConfigJson::Serialize(request.Config);
    request.DisplayName = "Gold across two brokers";
    const std::string id = app.Host->StartHedging(request);
    if (!pulse.WaitUntil([&] { return app.Status() == StrategyInstanceStatus::WaitingEntry; }, Patience)) return 3;
    Mark('W');

    if (point == "after-fills") {
        const std::string setId = id + "-set-1";
        const auto hedged = [&] {
            const auto set = app.Sets->GetById(setId);
            return set && set->Status == "Hedging";
        };
        if (!pulse.WaitUntil(hedged, Patience)) return 3;
        Mark('K');
    }
    if (point == "after-skips") {
        // The market stays outside the band, so each evaluation is a skip and nothing else writes.
        // The skips are one held row until their run spans its bound; the point is past that.
        if (!pulse.WaitUntil([&] { return app.Publisher->GuardSnapshots() > 0; }, Patience)) return 3;
        clock->Advance(Engine::Hedging::HedgingStrategy::SkipRunSpan);
        // The run is stored on the loop's next tick past the span; a loop that went to its wait
        // only after this advance ticks once the clock moves again, so it is moved a period at a
        // time (far below any other timer of the program).
        const auto stored = [&] { return app.StoredEntrySkips() >= 1; };
        for (int tick = 0; tick < 8 && !pulse.WaitUntil(stored, std::chrono::milliseconds(500)); ++tick) {
            clock->Advance(Norv::Base::TimeSpan::FromMilliseconds(250));
        }
        if (!pulse.WaitUntil(stored, Patience)) return 3;
        Mark('K');
    }
    HoldUntilKilled();
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "norv_e2e_crash_child: %s\n", e.what());
        return 1;
    }
}
