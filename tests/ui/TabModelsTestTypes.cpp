// What the Home and History view tests and gallery pages reach as TabModels (import
// Norv.Testing.Tabs): the real tab view models, made over fixed sample data.
#include "FoundationQmlHost.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/AppSettingsScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogViewModel.h"
#include "Norv/Vorerev/App/ViewModels/History/StubExecutionLogReader.h"
#include "Norv/Vorerev/App/Services/History/ExecutionLogReader.h"
#include "Norv/Sqlite/SqliteException.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include "Norv/Vorerev/App/ViewModels/Home/AccountFormDialogViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Home/VorerevTerminalViewModel.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceLegCloser.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4SymbolDirectory.h"
#include "../app/services/FakeAccountsSession.h"
#include "Norv/Vorerev/Core/PlatformException.h"
#include "VorerevAPI/MT4Server/ServerException.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ManualTimeProvider.h"
#endif

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <memory>

namespace Norv::Testing {

class TabModels final : public QObject {
    Q_OBJECT
public:
    explicit TabModels(QQmlEngine* engine) : m_engine(engine) {}

    // The Home tab's design-time model (its own settings object), owned by `owner`.
    Q_INVOKABLE QObject* home(QObject* owner) const {
        return Norv::Vorerev::App::ViewModels::Home::VorerevTerminalViewModel::CreateDesignTime(owner);
    }

    // The Home tab's model over a session without accounts and the engine's settings object;
    // each opening of its dialog makes a real bind form (its broker list is empty).
    Q_INVOKABLE QObject* homeWithBindForm(QObject* owner) const {
        using namespace Norv::Vorerev::App;
        using ViewModels::Home::AccountFormDialogViewModel;
        auto session = std::make_shared<Norv::SessionTesting::FakeAccountsSession>();
        auto brokers = std::make_shared<Norv::Vorerev::Platforms::Mt4::Mt4SymbolDirectory>();
        auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 5, 8, 6, 0, 0));
        AppSettingsViewModel* settings = FoundationQmlHost::InstalledSettings(m_engine);
        auto factory = [settings, session, brokers, clock] {
            return new AccountFormDialogViewModel(settings, session, brokers, clock);
        };
        return new ViewModels::Home::VorerevTerminalViewModel(session, settings, factory, clock, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr, owner);
    }

    // The Home tab's model over one bound account whose first `failures` ledger reads fail as a
    // damaged ledger does, then give the sample sets; the first read starts at once.
    Q_INVOKABLE QObject* homeFailing(QObject* owner, int failures) const {
        return HomeOver(owner, [failures](auto clock) { return std::make_shared<FailingReader>(clock, failures); });
    }

    // The Home tab's model over one bound account whose ledger holds one set: running, its two
    // legs open and their profits not read, for the first `runningReads` reads; after them,
    // closed with the brokers' profits (+17.90 on A, -22.50 on B).
    Q_INVOKABLE QObject* homeReading(QObject* owner, int runningReads) const {
        return HomeOver(owner, [runningReads](auto clock) { return std::make_shared<OneSetReader>(clock, runningReads); });
    }

    // A real bind form with a broker server chosen, over a session whose test connection fails
    // as the MetaTrader 4 platform does: "refused" (the server refused login and password) or
    // "unreachable" (the connection was refused).
    Q_INVOKABLE QObject* bindFormFailing(QObject* owner, const QString& failure) const {
        using namespace Norv::Vorerev::App;
        using ViewModels::Home::AccountFormDialogViewModel;
        namespace MT = VorerevAPI::MT4Server;
        auto session = std::make_shared<Norv::SessionTesting::FakeAccountsSession>();
        const bool refused = failure == QLatin1String("refused");
        const auto cause = refused ? MT::ServerException("Invalid account.", MT::ServerErrorCode::InvalidAccount)
                                   : MT::ServerException("Cannot connect to 192.0.2.7:443: Connection refused",
                                                         MT::ServerErrorCode::NotConnected);
        session->FailPreviewsWith(std::make_exception_ptr(Norv::Vorerev::Core::PlatformException(
            "Unable to connect MT4 account '5d41402abc4b2a76b9719d911017c592'. Please check the broker server, "
            "account credentials, and network connection, then try again.",
            std::make_exception_ptr(cause))));
        auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 5, 8, 6, 0, 0));
        auto* form = new AccountFormDialogViewModel(FoundationQmlHost::InstalledSettings(m_engine), session, nullptr,
                                                    clock, owner);
        ViewModels::Home::BrokerOption option;
        option.Name = QStringLiteral("IC Markets");
        option.Server = QStringLiteral("ICMarkets-Live07");
        option.Platform = QStringLiteral("MT4");
        option.Address = QStringLiteral("192.0.2.7:443");
        form->SetSelectedBroker(option);
        return form;
    }

    // The History tab's model over the sample reader at a fixed moment and the engine's settings
    // object, so the tests' language switches reach it; `empty` applies an empty log instead.
    Q_INVOKABLE QObject* history(QObject* owner, bool empty) const {
        using namespace Norv::Vorerev::App;
        using ViewModels::ExecutionLogViewModel;
        auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 5, 8, 6, 0, 0));
        auto reader = std::make_shared<ViewModels::StubExecutionLogReader>(clock);
        auto* model = new ExecutionLogViewModel(reader, clock, Norv::Base::NullLogger(), Settings(), owner);
        if (empty) {
            model->ApplySnapshot(Services::ExecutionLogSnapshot{});
        } else {
            Services::ExecutionLogQuery query;
            query.Since = model->ComputeSince();
            query.MaxSets = ExecutionLogViewModel::MaxSets;
            model->ApplySnapshot(reader->Load(query));
        }
        return model;
    }

    // The History tab's model over the sample log whose newest set holds one leg open and one
    // whose close the broker refused ("Market is closed"): the longest status a leg shows.
    Q_INVOKABLE QObject* historyCloseRefused(QObject* owner) const {
        using namespace Norv::Vorerev::App;
        using Norv::Vorerev::Engine::OrderStatus;
        using ViewModels::ExecutionLogViewModel;
        auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 5, 8, 6, 0, 0));
        auto reader = std::make_shared<ViewModels::StubExecutionLogReader>(clock);
        auto* model = new ExecutionLogViewModel(reader, clock, Norv::Base::NullLogger(), Settings(), owner);
        Services::ExecutionLogQuery query;
        query.Since = model->ComputeSince();
        query.MaxSets = ExecutionLogViewModel::MaxSets;
        Services::ExecutionLogSnapshot snapshot = reader->Load(query);
        if (!snapshot.Sets.empty() && snapshot.Sets.front().Legs.size() >= 2) {
            auto& legs = snapshot.Sets.front().Legs;
            legs[0].Status = OrderStatus::Opened;
            legs[1].Status = OrderStatus::CloseFailed;
            legs[1].FailureMessage = "Market is closed";
            for (auto& order : snapshot.Orders) {
                for (const auto& leg : legs) {
                    if (order.OrderId == leg.OrderId && order.SetId == leg.SetId) order = leg;
                }
            }
        }
        model->ApplySnapshot(snapshot);
        return model;
    }

    // The History tab's model over two ended sets as the ledger reader gives them: the newest
    // left to the user after its broker refused A's close ("Market is closed"; B closed, the set
    // closing but never closed), and under it a set both of whose legs closed.
    Q_INVOKABLE QObject* historyEnded(QObject* owner) const {
        using namespace Norv::Vorerev::App;
        using Norv::Base::Decimal;
        using Norv::Base::Instant;
        using Norv::Base::TimeSpan;
        using Norv::Vorerev::Engine::OrderStatus;
        using ViewModels::ExecutionLogViewModel;
        auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Instant::FromUtc(2026, 5, 8, 6, 0, 0));
        auto reader = std::make_shared<ViewModels::StubExecutionLogReader>(clock);
        auto* model = new ExecutionLogViewModel(reader, clock, Norv::Base::NullLogger(), Settings(), owner);
        const Services::ExecAccountRef account{"acc-1", "IC Markets", "MT4", "#2563EB", "5512093", "ICMarkets-Live07"};
        const Services::ExecStrategyRef strategy{"SI-1", "Gold pair", "multi_account_hedge_arbitrage"};
        const auto makeSet = [&](const std::string& id, int minute, const char* ledgerStatus, bool refused) {
            Services::ExecSetDto set;
            set.Id = id;
            set.Strategy = strategy;
            set.Created = Instant::FromUtc(2026, 5, 8, 5, minute, 0);
            set.Symbols = {"XAUUSD"};
            set.LedgerStatus = ledgerStatus;
            set.Status = Services::ExecutionLogReader::MapSetStatus(set.LedgerStatus);
            set.Accounts = {account};
            set.OpenSubmittedAt = set.Created;
            set.OpenConfirmedAt = set.Created + TimeSpan::FromMilliseconds(86);
            set.LatencyMs = 86;
            set.CloseSubmittedAt = set.Created + TimeSpan::FromMinutes(2);
            // Only a set's closed event stamps its close.
            if (!refused) set.CloseConfirmedAt = *set.CloseSubmittedAt + TimeSpan::FromMilliseconds(120);
            for (int leg = 1; leg <= 2; ++leg) {
                Services::ExecOrderDto order;
                order.OrderId = id + "-" + std::to_string(leg);
                order.Ticket = std::to_string(82749300 + minute * 10 + leg);
                order.SetAccount(account);
                order.Role = leg == 1 ? LegRole::LegA : LegRole::LegB;
                order.Symbol = "XAUUSD";
                order.Side = leg == 1 ? Services::ExecSide::Buy : Services::ExecSide::Sell;
                order.Lot = Decimal::Parse("0.10");
                order.Px = Decimal::Parse(leg == 1 ? "2351.42" : "2353.87");
                order.HasFillPrice = true;
                order.FillMs = 84 + leg;
                const bool open = refused && leg == 1;
                order.Status = open ? OrderStatus::CloseFailed : OrderStatus::Closed;
                if (open) order.FailureMessage = "Market is closed";
                order.ClosedAtBroker = !open;
                order.SetId = set.Id;
                order.Strategy = strategy;
                order.Created = *set.OpenConfirmedAt;
                order.OpenSubmittedAt = set.Created;
                order.OpenConfirmedAt = set.OpenConfirmedAt;
                order.CloseSubmittedAt = set.CloseSubmittedAt;
                if (!open) {
                    order.CloseConfirmedAt = *set.CloseSubmittedAt + TimeSpan::FromMilliseconds(100 + leg);
                    order.Pnl = Figure::Known(Decimal::Parse(leg == 1 ? "4.10" : "-1.30"));
                    set.ClosedAtBroker = true;
                }
                set.Legs.push_back(order);
            }
            // A set's realised figure is read only once none of its legs may be open.
            if (!refused) set.Pnl = Figure::Known(Decimal::Parse("2.80"));
            return set;
        };
        Services::ExecutionLogSnapshot snapshot;
        snapshot.Accounts = {account};
        snapshot.Strategies = {strategy};
        snapshot.Sets = {makeSet("SI-1-set-2", 50, "ManualIntervention", true), makeSet("SI-1-set-1", 40, "Closed", false)};
        for (const auto& set : snapshot.Sets) snapshot.Orders.insert(snapshot.Orders.end(), set.Legs.begin(), set.Legs.end());
        model->ApplySnapshot(snapshot);
        return model;
    }

    // The History tab's model over a ledger whose first `failures` reads fail as a damaged
    // one does, then the sample log; the first read starts at once.
    Q_INVOKABLE QObject* historyFailing(QObject* owner, int failures) const {
        using namespace Norv::Vorerev::App;
        using ViewModels::ExecutionLogViewModel;
        auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 5, 8, 6, 0, 0));
        auto reader = std::make_shared<FailingReader>(clock, failures);
        auto* model = new ExecutionLogViewModel(reader, clock, Norv::Base::NullLogger(), Settings(), owner);
        model->RefreshCommand()->Execute(QVariant());
        return model;
    }

    // The History tab's own design-time model over the engine's settings object.
    Q_INVOKABLE QObject* historyDesignTime(QObject* owner) const {
        return Norv::Vorerev::App::ViewModels::ExecutionLogViewModel::CreateDesignTime(Settings(), owner);
    }

    // The Home tab's model over one bound account whose set holds a leg its broker refused to
    // close (open, with its ticket) beside a closed one; its Close goes to a closer that holds
    // each close until releaseLegCloses() and then answers with the refusal again.
    Q_INVOKABLE QObject* homeCloseRefused(QObject* owner) {
        auto* model = static_cast<Norv::Vorerev::App::ViewModels::Home::VorerevTerminalViewModel*>(
            HomeOver(owner, [](auto) { return std::make_shared<CloseRefusedReader>(); }));
        m_closer = std::make_shared<HeldLegCloser>();
        model->SetLegCloser(m_closer, nullptr);
        return model;
    }
    Q_INVOKABLE int legClosesSent() const { return m_closer ? m_closer->Sent() : 0; }
    Q_INVOKABLE void releaseLegCloses() const {
        if (m_closer) m_closer->Release();
    }

    // Deletes a model at once from C++, as its owner's last shared pointer does: unlike a
    // destroy() from QML, nothing marks it or its children as gone beforehand.
    Q_INVOKABLE void deleteNow(QObject* model) const { delete model; }

private:
    class FailingReader final : public Norv::Vorerev::App::Services::IExecutionLogReader {
    public:
        FailingReader(std::shared_ptr<Norv::Base::ManualTimeProvider> clock, int failures)
            : m_sample(std::move(clock)), m_failures(failures) {}
        Norv::Vorerev::App::Services::ExecutionLogSnapshot Load(const Norv::Vorerev::App::Services::ExecutionLogQuery& query,
                                                                std::stop_token token) override {
            if (m_failures.fetch_sub(1) > 0) throw Norv::Sqlite::SqliteException(11, "database disk image is malformed");
            return m_sample.Load(query, std::move(token));
        }

    private:
        Norv::Vorerev::App::ViewModels::StubExecutionLogReader m_sample;
        std::atomic<int> m_failures;
    };

    class OneSetReader final : public Norv::Vorerev::App::Services::IExecutionLogReader {
    public:
        OneSetReader(std::shared_ptr<Norv::Base::ManualTimeProvider> clock, int runningReads)
            : m_clock(std::move(clock)), m_runningReads(runningReads) {}
        Norv::Vorerev::App::Services::ExecutionLogSnapshot Load(const Norv::Vorerev::App::Services::ExecutionLogQuery&,
                                                                std::stop_token) override {
            namespace Svc = Norv::Vorerev::App::Services;
            using Norv::Base::Decimal;
            const bool running = m_runningReads.fetch_sub(1) > 0;
            const Svc::ExecAccountRef account{"acc-1", "IC Markets", "MT4", "#2563EB", "5512093", "ICMarkets-Live07"};
            const Svc::ExecStrategyRef strategy{"SI-1", "Gold pair", "multi_account_hedge_arbitrage"};
            Svc::ExecSetDto set;
            set.Id = "SI-1-set-1";
            set.Strategy = strategy;
            set.Created = m_clock->GetUtcNow() - Norv::Base::TimeSpan::FromMinutes(2);
            set.Symbols = {"XAUUSD"};
            set.Status = running ? Svc::ExecSetStatus::Running : Svc::ExecSetStatus::Completed;
            set.LedgerStatus = running ? "Hedging" : "Closed";
            set.LatencyMs = 90;
            set.Accounts = {account};
            for (int leg = 1; leg <= 2; ++leg) {
                Svc::ExecOrderDto order;
                order.Ticket = std::to_string(82749300 + leg);
                order.SetAccount(account);
                order.Role = leg == 1 ? Norv::Vorerev::App::LegRole::LegA : Norv::Vorerev::App::LegRole::LegB;
                order.Symbol = "XAUUSD";
                order.Side = leg == 1 ? Svc::ExecSide::Buy : Svc::ExecSide::Sell;
                order.Lot = Decimal::Parse("0.10");
                order.Px = Decimal::Parse(leg == 1 ? "2351.42" : "2353.87");
                order.FillMs = 84 + leg;
                order.Status = Norv::Vorerev::Engine::OrderStatus::Closed;
                // Open legs carry no profit in the ledger; a closed one carries its broker's.
                order.Pnl = Norv::Vorerev::App::Figure::When(!running, running ? Decimal() : Decimal::Parse(leg == 1 ? "17.90" : "-22.50"));
                order.SetId = set.Id;
                order.Strategy = strategy;
                order.Created = set.Created;
                set.Legs.push_back(order);
            }
            set.Pnl = Norv::Vorerev::App::Figure::When(!running, running ? Decimal() : Decimal::Parse("-4.60"));
            Svc::ExecutionLogSnapshot snapshot;
            snapshot.Accounts = {account};
            snapshot.Strategies = {strategy};
            snapshot.Orders = set.Legs;
            snapshot.Sets = {set};
            return snapshot;
        }

    private:
        std::shared_ptr<Norv::Base::ManualTimeProvider> m_clock;
        std::atomic<int> m_runningReads;
    };

    class CloseRefusedReader final : public Norv::Vorerev::App::Services::IExecutionLogReader {
    public:
        Norv::Vorerev::App::Services::ExecutionLogSnapshot Load(const Norv::Vorerev::App::Services::ExecutionLogQuery&,
                                                                std::stop_token) override {
            namespace Svc = Norv::Vorerev::App::Services;
            using Norv::Vorerev::Engine::OrderStatus;
            const Svc::ExecAccountRef account{"acc-1", "IC Markets", "MT4", "#2563EB", "5512093", "ICMarkets-Live07"};
            const Svc::ExecStrategyRef strategy{"SI-1", "Gold pair", "multi_account_hedge_arbitrage"};
            Svc::ExecSetDto set;
            set.Id = "SI-1-set-1";
            set.Strategy = strategy;
            set.Created = Norv::Base::Instant::FromUtc(2026, 5, 8, 5, 58, 0);
            set.Symbols = {"XAUUSD"};
            set.Status = Svc::ExecSetStatus::Running;
            set.LedgerStatus = "Closing";
            set.Accounts = {account};
            for (int leg = 1; leg <= 2; ++leg) {
                Svc::ExecOrderDto order;
                order.OrderId = "ord-" + std::to_string(leg);
                order.Ticket = std::to_string(82749300 + leg);
                order.SetAccount(account);
                order.Role = leg == 1 ? Norv::Vorerev::App::LegRole::LegA : Norv::Vorerev::App::LegRole::LegB;
                order.Symbol = "XAUUSD";
                order.Side = leg == 1 ? Svc::ExecSide::Buy : Svc::ExecSide::Sell;
                order.Lot = Norv::Base::Decimal::Parse("0.10");
                order.Px = Norv::Base::Decimal::Parse(leg == 1 ? "2351.42" : "2353.87");
                order.FillMs = 84 + leg;
                order.Status = leg == 1 ? OrderStatus::CloseFailed : OrderStatus::Closed;
                if (leg == 1) order.FailureMessage = "Market is closed";
                order.SetId = set.Id;
                order.Strategy = strategy;
                order.Created = set.Created;
                set.Legs.push_back(order);
            }
            Svc::ExecutionLogSnapshot snapshot;
            snapshot.Accounts = {account};
            snapshot.Strategies = {strategy};
            snapshot.Orders = set.Legs;
            snapshot.Sets = {set};
            return snapshot;
        }
    };

    class HeldLegCloser final : public Norv::Vorerev::App::Services::IInstanceLegCloser {
    public:
        bool IsRunByEngine(std::string_view) const override { return false; }
        Norv::Vorerev::App::Services::LegCloseOutcome CloseOnce(std::string_view, std::stop_token token) override {
            std::unique_lock lock(m_mutex);
            ++m_sent;
            m_changed.wait(lock, token, [&] { return m_released; });
            Norv::Vorerev::App::Services::LegCloseOutcome outcome;
            outcome.What = Norv::Vorerev::App::Services::LegCloseOutcome::Kind::Result;
            outcome.Status = Norv::Vorerev::Platforms::Abstractions::CloseOrderStatus::Rejected;
            outcome.Message = "Market is closed";
            return outcome;
        }
        bool CloseWithRetry(const Norv::Vorerev::State::Repositories::OrderRecord&, std::stop_token) override {
            return false;
        }
        Norv::Vorerev::App::Services::SendReadBack ReadBackSend(const Norv::Vorerev::State::Repositories::OrderRecord&,
                                                                 std::stop_token) override {
            return {};
        }
        void BookNeverOpened(const Norv::Vorerev::State::Repositories::OrderRecord&, std::stop_token) override {}
        int Sent() const {
            std::lock_guard lock(m_mutex);
            return m_sent;
        }
        void Release() {
            {
                std::lock_guard lock(m_mutex);
                m_released = true;
            }
            m_changed.notify_all();
        }

    private:
        mutable std::mutex m_mutex;
        std::condition_variable_any m_changed;
        int m_sent = 0;
        bool m_released = false;
    };

    std::shared_ptr<Norv::Vorerev::App::ViewModels::IScreenSettings> Settings() const {
        using namespace Norv::Vorerev::App;
        // The engine's host owns the settings object.
        std::shared_ptr<AppSettingsViewModel> settings(FoundationQmlHost::InstalledSettings(m_engine),
                                                       [](AppSettingsViewModel*) {});
        return std::make_shared<ViewModels::AppSettingsScreenSettings>(std::move(settings));
    }

    // The Home tab's model over one bound account, its ledger read through `makeReader(clock)`.
    template<class MakeReader>
    QObject* HomeOver(QObject* owner, MakeReader makeReader) const {
        using namespace Norv::Vorerev::App;
        using ViewModels::Home::AccountFormDialogViewModel;
        auto session = std::make_shared<Norv::SessionTesting::FakeAccountsSession>();
        Norv::Vorerev::State::Repositories::BrokerAccountRecord record;
        record.Id = "acc-1";
        record.DisplayName = "IC Markets";
        record.CompanyName = "IC Markets";
        record.Platform = "mt4";
        record.Server = "ICMarkets-Live07";
        record.Login = "5512093";
        session->HoldRecord(record);
        auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 5, 8, 6, 0, 0));
        AppSettingsViewModel* settings = FoundationQmlHost::InstalledSettings(m_engine);
        auto factory = [settings, session, clock] {
            return new AccountFormDialogViewModel(settings, session, nullptr, clock);
        };
        return new ViewModels::Home::VorerevTerminalViewModel(session, settings, factory, clock, nullptr,
                                                              makeReader(clock), nullptr, nullptr, nullptr,
                                                              nullptr, owner);
    }

    QPointer<QQmlEngine> m_engine;
    std::shared_ptr<HeldLegCloser> m_closer;
};

} // namespace Norv::Testing

namespace {

void RegisterTabModelsTestTypes() {
    qmlRegisterSingletonType<Norv::Testing::TabModels>(
        "Norv.Testing.Tabs", 1, 0, "TabModels",
        [](QQmlEngine* engine, QJSEngine*) -> QObject* { return new Norv::Testing::TabModels(engine); });
}
Q_CONSTRUCTOR_FUNCTION(RegisterTabModelsTestTypes)

} // namespace

#include "TabModelsTestTypes.moc"
