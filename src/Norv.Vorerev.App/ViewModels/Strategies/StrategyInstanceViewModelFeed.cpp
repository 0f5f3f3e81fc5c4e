#include "Strategies/StrategyInstanceViewModelParts.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PositionRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/QuoteRow.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"
#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"
#include "Norv/Vorerev/Core/Symbol.h"

#include <algorithm>
#include <utility>

// The instance screen: the legs' quote feeds, the basis series and the ages of live figures.

namespace Norv::Vorerev::App::ViewModels::Strategies {

using namespace InstanceViewParts;

// Blocks on the broker's answer: a worker's call.
void StrategyInstanceViewModel::Feed::SubscribeLeg(
    int leg, const std::shared_ptr<Platforms::Abstractions::IPlatformApi>& platform, const std::string& symbol,
    const std::shared_ptr<Shared>& shared, const std::shared_ptr<Feed>& self,
    const std::shared_ptr<Norv::Base::ILogger>& logger) {
    const auto index = static_cast<std::size_t>(leg);
    {
        std::lock_guard lock(Mutex);
        if (Closed || index >= Legs.size() || Legs[index].Subscribed) return;
        if (Legs[index].InFlight) {
            Legs[index].Again = true;
            return;
        }
        Legs[index].InFlight = true;
    }
    while (true) {
        std::optional<Norv::Base::Subscription> subscription;
        std::string error;
        try {
            subscription = platform->SubscribeQuotes(
                Core::Symbol(symbol), [self, shared, leg](const Platforms::Abstractions::QuoteTick& tick) {
                    self->Tick(leg, tick.Bid, tick.Ask, tick.Time, shared, self);
                });
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        std::unique_lock lock(Mutex);
        auto& state = Legs[index];
        if (subscription) {
            state.InFlight = false;
            if (Closed) {
                lock.unlock();
                subscription->Dispose();
                return;
            }
            state.Subscribed = true;
            Subscriptions.push_back(std::move(*subscription));
            return;
        }
        if (Closed || !state.Again) {
            state.InFlight = false;
            lock.unlock();
            // Not connected: this leg shows no quotes until its account is back.
            logger->LogWarning("Quote feed of leg {Leg} unavailable: {Error}", leg, error);
            return;
        }
        state.Again = false;
    }
}

void StrategyInstanceViewModel::Feed::Tick(int leg, const Decimal& bid, const Decimal& ask, const Instant& at,
                                           const std::shared_ptr<Shared>& shared, const std::shared_ptr<Feed>& self) {
    bool post = false;
    {
        std::lock_guard lock(Mutex);
        if (Closed || leg < 0 || leg >= static_cast<int>(Quotes.size())) return;
        LegQuote quote{bid, ask, std::nullopt, at};
        if ((Point > Decimal())) {
            quote.SpreadPips = Decimal::Round((ask - bid) / Point, 2, Norv::Base::MidpointRounding::ToEven);
        }
        Quotes[static_cast<std::size_t>(leg)] = quote;
        if (Quotes.size() >= 2 && Quotes[0] && Quotes[1] && (Point > Decimal())) {
            const Decimal aLong = (Quotes[1]->Bid - Quotes[0]->Ask) / Point;
            const Decimal aShort = (Quotes[0]->Bid - Quotes[1]->Ask) / Point;
            ALongPips = Decimal::Round(aLong, 0, Norv::Base::MidpointRounding::ToEven);
            AShortPips = Decimal::Round(aShort, 0, Norv::Base::MidpointRounding::ToEven);
            // New arrays each time: the chart compares by identity.
            QList<double> longSeries;
            QList<double> shortSeries;
            const qsizetype keep = std::min<qsizetype>(Long.size(), MaxBasisPoints - 1);
            longSeries.reserve(keep + 1);
            shortSeries.reserve(keep + 1);
            longSeries.append(Long.mid(Long.size() - keep));
            shortSeries.append(Short.mid(Short.size() - keep));
            longSeries.append(aLong.ToDouble());
            shortSeries.append(aShort.ToDouble());
            Long = std::move(longSeries);
            Short = std::move(shortSeries);
        }
        if (!Posted) {
            Posted = true;
            post = true;
        }
    }
    if (post) {
        PostGuarded(shared, [self](StrategyInstanceViewModel& vm) {
            if (vm.m_feed == self) vm.ApplyFeed();
        });
    }
}

void StrategyInstanceViewModel::SubscribeFeedsAsync() {
    // Which symbol each leg trades: the configuration's, else the row's.
    std::vector<std::pair<std::string, std::string>> legs;
    const auto& own = m_row->Config();
    for (std::size_t i = 0; i < m_row->Accounts().size(); ++i) {
        std::string symbol = m_row->Symbol().toStdString();
        if (own && own->Accounts) {
            if (i == 0 && own->Accounts->A) symbol = own->Accounts->A->Symbol;
            if (i == 1 && own->Accounts->B) symbol = own->Accounts->B->Symbol;
            if (i == 2 && own->Accounts->C && own->Accounts->C->Symbol) symbol = *own->Accounts->C->Symbol;
        }
        legs.emplace_back(m_row->Accounts()[i]->AccountId().toStdString(), symbol);
    }
    auto session = m_session;
    auto feed = m_feed;
    auto shared = m_shared;
    auto logger = m_logger;
    // Finding the platforms takes the session's lock: a worker does it.
    App::Detail::RunOnWorkerThenResumeHere(
        [session, feed, shared, logger, legs] {
            bool currencyWatched = false;
            for (std::size_t i = 0; i < legs.size(); ++i) {
                {
                    std::lock_guard lock(feed->Mutex);
                    if (feed->Closed) return;
                }
                auto platform = session->GetAccountApi(Core::AccountId(legs[i].first));
                if (!platform) continue;
                if (!currencyWatched && i < 2) {
                    // The profit amount is money of the first hedge leg's deposit currency.
                    currencyWatched = true;
                    auto last = std::make_shared<std::pair<std::mutex, std::string>>();
                    auto events = platform->Events().Subscribe(
                        [shared, last](const Platforms::Abstractions::PlatformEvent& event) {
                            const auto* account = event.As<Platforms::Abstractions::PlatformEvent::AccountUpdate>();
                            if (account == nullptr || !account->Info.BaseCurrencyKnown) return;
                            const std::string code = account->Info.Balance.Ccy;
                            {
                                std::lock_guard lock(last->first);
                                if (last->second == code) return;
                                last->second = code;
                            }
                            PostGuarded(shared, [code](StrategyInstanceViewModel& vm) {
                                vm.SetProfitCurrency(QString::fromStdString(code));
                            });
                        });
                    std::unique_lock lock(feed->Mutex);
                    if (feed->Closed) {
                        lock.unlock();
                        events.Dispose();
                        return;
                    }
                    feed->Subscriptions.push_back(std::move(events));
                }
                const int leg = static_cast<int>(i);
                const std::string symbol = legs[i].second;
                // Watched before the first attempt, so a reconnect between a refusal and the watch
                // is not missed. The retry runs on a worker: the subscription waits on the broker.
                const std::weak_ptr<Platforms::Abstractions::IPlatformApi> weakPlatform = platform;
                using ConnectionState = Platforms::Abstractions::PlatformConnectionState;
                auto states = platform->ConnectionStates().Subscribe(
                    [feed, shared, logger, weakPlatform, leg, symbol](const ConnectionState& state) {
                        if (state != ConnectionState::Connected) return;
                        {
                            std::lock_guard lock(feed->Mutex);
                            const auto index = static_cast<std::size_t>(leg);
                            if (feed->Closed || index >= feed->Legs.size() || feed->Legs[index].Subscribed) return;
                        }
                        PostGuarded(shared, [feed, shared, logger, weakPlatform, leg, symbol](StrategyInstanceViewModel&) {
                            App::Detail::RunOnWorkerThenResumeHere(
                                [feed, shared, logger, weakPlatform, leg, symbol] {
                                    if (auto current = weakPlatform.lock()) {
                                        feed->SubscribeLeg(leg, current, symbol, shared, feed, logger);
                                    }
                                },
                                [] {});
                        });
                    });
                {
                    std::unique_lock lock(feed->Mutex);
                    if (feed->Closed) {
                        lock.unlock();
                        states.Dispose();
                        return;
                    }
                    feed->Subscriptions.push_back(std::move(states));
                }
                feed->SubscribeLeg(leg, platform, symbol, shared, feed, logger);
            }
        },
        [shared] {
            if (shared->Alive && !shared->Owner->IsDisposed()) emit shared->Owner->FeedsReady();
        });
}

void StrategyInstanceViewModel::StartFigureBeat() {
    auto shared = m_shared;
    // Armed by each judgement for the next one (ArmFigureBeat).
    m_figureBeat = m_time->CreateTimer(
        // Off screen the beat is not armed again; the return judges the ages afresh.
        [shared] {
            PostGuarded(shared, [](StrategyInstanceViewModel& vm) {
                if (vm.m_onScreen) vm.AgeFigures();
            });
        },
        Norv::Base::InfiniteTimeSpan, Norv::Base::InfiniteTimeSpan);
}

void StrategyInstanceViewModel::ArmFigureBeat(const Instant& now) {
    if (!m_figureBeat) return;
    // Every beat while a figure is stale (its age moves on), and at the moment the next fresh
    // one turns stale; none while nothing is live.
    std::optional<TimeSpan> next;
    const auto consider = [&](const std::optional<Instant>& readAt) {
        if (!readAt) return;
        const TimeSpan age = now - *readAt;
        const TimeSpan wait = age > m_staleQuoteAge ? FigureBeat : m_staleQuoteAge - age + TimeSpan(1);
        if (!next || wait < *next) next = wait;
    };
    for (QObject* object : m_quotes->Rows()) consider(static_cast<QuoteRow*>(object)->LastTickAt());
    for (QObject* object : m_positions->Rows()) {
        for (const auto& readAt : static_cast<Strategies::PositionRow*>(object)->ReadTimes()) consider(readAt);
    }
    m_figureBeat->Change(next.value_or(Norv::Base::InfiniteTimeSpan), Norv::Base::InfiniteTimeSpan);
}

void StrategyInstanceViewModel::AgeFigures() {
    const Instant now = m_time->GetUtcNow();
    m_figuresNow = now;
    for (QObject* object : m_quotes->Rows()) static_cast<QuoteRow*>(object)->AgeTo(now);
    for (QObject* object : m_positions->Rows()) static_cast<Strategies::PositionRow*>(object)->AgeTo(now);
    if (m_manualEntry && m_quotes->Count() >= 2) {
        m_manualEntry->SetStale(static_cast<QuoteRow*>(m_quotes->At(0))->IsStale() ||
                                static_cast<QuoteRow*>(m_quotes->At(1))->IsStale());
    }
    const bool live = FeedsLive();
    const QString feedsAge = FeedsAgeText();
    if (live != m_feedsLive) {
        m_feedsLive = live;
        Raise({"FeedsLive"});
    }
    if (feedsAge != m_feedsAgeText) {
        m_feedsAgeText = feedsAge;
        Raise({"FeedsAgeText"});
    }
    const bool netStale = PositionsNetIsStale();
    const QString netAge = PositionsNetAgeText();
    if (netStale != m_positionsNetStale) {
        m_positionsNetStale = netStale;
        Raise({"PositionsNetIsStale"});
    }
    if (netAge != m_positionsNetAgeText) {
        m_positionsNetAgeText = netAge;
        Raise({"PositionsNetAgeText"});
    }
    ArmFigureBeat(now);
}

Instant StrategyInstanceViewModel::EngineProfitReadAt(int leg) const {
    if (leg >= 0 && leg < static_cast<int>(m_lastQuotes.size())) {
        if (const auto& quote = m_lastQuotes[static_cast<std::size_t>(leg)]) return quote->At;
    }
    return m_openedAt;
}

QString StrategyInstanceViewModel::FeedsText() const {
    return FormatKey("InFeedsTextFmt", {static_cast<int>(m_row ? m_row->Accounts().size() : 0)}, true);
}

bool StrategyInstanceViewModel::FeedsLive() const {
    if (m_quotes->Count() == 0) return false;
    for (QObject* object : m_quotes->Rows()) {
        const auto* row = static_cast<const QuoteRow*>(object);
        if (!row->HasTick() || row->IsStale()) return false;
    }
    return true;
}

QString StrategyInstanceViewModel::FeedsAgeText() const {
    const QuoteRow* oldest = nullptr;
    for (QObject* object : m_quotes->Rows()) {
        const auto* row = static_cast<const QuoteRow*>(object);
        if (row->IsStale() && (!oldest || *row->LastTickAt() < *oldest->LastTickAt())) oldest = row;
    }
    return oldest ? oldest->RoleLabel() + QStringLiteral(" · ") + oldest->AgeText() : QString();
}

QString StrategyInstanceViewModel::PositionsNetAgeText() const {
    return m_figuresNow ? FigureFormat::StaleAge(m_positionsNet, *m_figuresNow, m_staleQuoteAge, *m_settings)
                        : QString();
}

QString StrategyInstanceViewModel::BasisChartLegendText() const {
    const QString text = Tr("InBasisChartLegend");
    const QByteArray format = text.toUtf8();
    try {
        return Utf8(Norv::Base::Format(std::string_view(format.constData(), format.size()),
                                       static_cast<int>(m_basisLong.size())));
    } catch (const Norv::Base::FormatException&) {
        return text;
    }
}

// The same shared points again change nothing. Compared by their data, not with QList's ==:
// Qt 6.4 compares two empty lists with memcmp on a null pointer.
void StrategyInstanceViewModel::SetBasisChartPointsLong(const QList<double>& value) {
    if (m_basisLong.constData() == value.constData() && m_basisLong.size() == value.size()) return;
    OnPropertyChanging(QStringLiteral("BasisChartPointsLong"));
    m_basisLong = value;
    Raise({"BasisChartPointsLong", "BasisChartLegendText"});
}

void StrategyInstanceViewModel::SetBasisChartPointsShort(const QList<double>& value) {
    if (m_basisShort.constData() == value.constData() && m_basisShort.size() == value.size()) return;
    OnPropertyChanging(QStringLiteral("BasisChartPointsShort"));
    m_basisShort = value;
    Raise({"BasisChartPointsShort"});
}

// ---- Quotes

void StrategyInstanceViewModel::OnLegTick(int leg, const Decimal& bid, const Decimal& ask, const Instant& at) {
    m_feed->Tick(leg, bid, ask, at, m_shared, m_feed);
}

std::optional<StrategyInstanceViewModel::LegQuote> StrategyInstanceViewModel::LastQuote(int leg) const {
    if (leg < 0 || leg >= static_cast<int>(m_lastQuotes.size())) return std::nullopt;
    return m_lastQuotes[static_cast<std::size_t>(leg)];
}

void StrategyInstanceViewModel::ApplyFeed() {
    // Off screen, the feed keeps its newest state and posts nothing more (its one hand-over is
    // still pending) until the view is back.
    if (!m_onScreen) return;
    QList<double> longSeries;
    QList<double> shortSeries;
    std::optional<Decimal> aLong;
    std::optional<Decimal> aShort;
    {
        std::lock_guard lock(m_feed->Mutex);
        m_feed->Posted = false;
        m_lastQuotes = m_feed->Quotes;
        longSeries = m_feed->Long;
        shortSeries = m_feed->Short;
        aLong = m_feed->ALongPips;
        aShort = m_feed->AShortPips;
    }
    m_basisALongPips = aLong;
    m_basisAShortPips = aShort;
    // Only the legs whose quote moved since the last hand-over.
    for (int i = 0; i < m_quotes->Count() && i < static_cast<int>(m_lastQuotes.size()); ++i) {
        const auto& quote = m_lastQuotes[static_cast<std::size_t>(i)];
        auto* row = static_cast<QuoteRow*>(m_quotes->At(i));
        if (!quote || (row->LastTickAt() == quote->At && row->Bid() == quote->Bid && row->Ask() == quote->Ask)) continue;
        row->ApplyTick(quote->Bid, quote->Ask, m_pointSize, quote->At);
    }
    if (m_manualEntry && m_quotes->Count() >= 2) {
        m_manualEntry->UpdateBasis(*static_cast<QuoteRow*>(m_quotes->At(0)), *static_cast<QuoteRow*>(m_quotes->At(1)),
                                   m_pointSize);
    }
    if (longSeries.constData() != m_basisLong.constData() || longSeries.size() != m_basisLong.size()) {
        SetBasisChartPointsLong(longSeries);
    }
    if (shortSeries.constData() != m_basisShort.constData() || shortSeries.size() != m_basisShort.size()) {
        SetBasisChartPointsShort(shortSeries);
    }
    ValueLegsAtQuotes();
    // A quote that arrives again is fresh at once, not at the next beat.
    AgeFigures();
    const bool canOpen = CanManualEntryOpen();
    if (canOpen != m_lastCanManualEntryOpen) RefreshManualEntryAvailability();
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
