#include "Strategies/StrategyInstanceViewModelParts.h"

#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/Services/History/ExecutionLogReader.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/OrphanLegsBanner.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PositionRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/TwoStepConfirm.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Core/AccountTicket.h"
#include "Norv/Vorerev/Core/OrderId.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetFsm.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSide.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"
#include "Norv/Vorerev/Core/Symbol.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

// The instance screen: the ledger's open legs, past sets and set log.

namespace Norv::Vorerev::App::ViewModels::Strategies {

using namespace InstanceViewParts;

// ---- Ledger: positions, past sets and the set log

namespace {

// A ticket the broker wrote as digits; 0 for anything else.
std::int64_t TicketNumber(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return error == std::errc() && end == text->data() + text->size() ? value : 0;
}

} // namespace

bool StrategyInstanceViewModel::IsPositionStatus(std::string_view status) { return Engine::IsOpenOrderStatus(status); }
// A set the set state machine can still move (one left to the user among them) goes ahead; one
// it is done with, or whose status this build cannot read, after.
bool StrategyInstanceViewModel::IsActiveSetStatus(std::string_view status) {
    const auto parsed = Core::TryParseEnum<Engine::ExecutionSetStatus>(status);
    return parsed && !Engine::StateMachines::ExecutionSetFsm::IsTerminal(*parsed);
}

// What one ledger load read, on the worker.
struct StrategyInstanceViewModel::LedgerSnapshot {
    std::uint64_t Generation = 0;
    bool Failed = false;        // neither part could be read
    bool OrdersFailed = false;  // the open legs could not be read
    bool SetsFailed = false;    // the sets could not be read
    bool Hosted = false;
    bool HasOrders = false;
    std::vector<State::Repositories::OrderRecord> Positions;  // the ledger's order
    std::set<std::string> ListedIds;                          // every order the ledger holds open
    StrategyInstanceItem::LiveLegProfits ProfitByOrder;  // by account and ticket
    Instant ProfitsReadAt;  // when the brokers' open orders were read (unmanaged legs)
    bool EngineValued = false;  // the profits are the hedging engine's
    bool HasSets = false;
    std::vector<Services::ExecSetDto> Sets;                   // active first, then newest first
};

void StrategyInstanceViewModel::ReloadLedger() {
    if (IsDisposed() || (!m_ledger && !m_orders)) return;
    const std::uint64_t generation = ++m_ledgerGeneration;
    auto shared = m_shared;
    auto session = m_session;
    auto ledger = m_ledger;
    auto orders = m_orders;
    auto logger = m_logger;
    auto time = m_time;
    const std::string id = m_instanceId;
    // The store and the brokers block: a worker reads, the UI queue takes the result.
    App::Detail::RunOnWorkerThenResumeHere(
        [shared, session, ledger, orders, logger, time, id, generation] {
            auto snapshot = std::make_shared<LedgerSnapshot>();
            snapshot->Generation = generation;
            try {
                const auto host = session->StrategyHost();
                const auto info = host ? host->CurrentInstanceInfo() : nullptr;
                snapshot->Hosted = info && info->InstanceId == id;
                if (orders) {
                    // Each list fails on its own: the other still shows what it read.
                    try {
                        for (auto& order : orders->ListByInstance(id)) {
                            if (!IsPositionStatus(order.Status)) continue;
                            snapshot->ListedIds.insert(order.Id);
                            snapshot->Positions.push_back(std::move(order));
                        }
                        snapshot->HasOrders = true;
                    } catch (const std::exception& error) {
                        snapshot->OrdersFailed = true;
                        snapshot->Positions.clear();
                        snapshot->ListedIds.clear();
                        logger->LogWarning("Open legs of instance {InstanceId} could not be read: {Error}", id,
                                           error.what());
                    }
                }
                if (snapshot->OrdersFailed) {
                    // No legs to price.
                } else if (snapshot->Hosted && host->CurrentStatus() == StrategyInstanceStatus::Hedging) {
                    // The engine's own figures for the legs it manages, worked out at each quote.
                    if (const auto profits = host->GetCurrentLiveLegProfits()) snapshot->ProfitByOrder = *profits;
                    snapshot->EngineValued = true;
                } else {
                    // Unmanaged legs, or legs an engine no longer values (paused, closing, failed):
                    // the broker's open orders carry their profit, as of this read.
                    snapshot->ProfitsReadAt = time->GetUtcNow();
                    std::set<std::string> accounts;
                    for (const auto& order : snapshot->Positions) accounts.insert(order.AccountId.ToString());
                    for (const auto& account : accounts) {
                        const auto platform = session->GetAccountApi(Core::AccountId(account));
                        if (!platform || platform->State() != Platforms::Abstractions::PlatformConnectionState::Connected) {
                            continue;
                        }
                        try {
                            for (const auto& open : platform->QueryOpenOrders({})) {
                                if (open.Profit) {
                                    snapshot->ProfitByOrder[Core::AccountTicket(account, open.OrderId.ToString())] =
                                        *open.Profit;
                                }
                            }
                        } catch (const std::exception& error) {
                            logger->LogWarning("Open orders of account {AccountId} unavailable: {Error}", account,
                                               error.what());
                        }
                    }
                }
                if (ledger) {
                    try {
                        Services::ExecutionLogQuery query;
                        query.MaxSets = std::numeric_limits<std::int32_t>::max();
                        query.InstanceId = id;
                        auto loaded = ledger->Load(query);
                        snapshot->HasSets = true;
                        // The reader gives newest first; active sets go ahead, each group keeping that order.
                        std::stable_partition(loaded.Sets.begin(), loaded.Sets.end(), [](const auto& set) {
                            return IsActiveSetStatus(set.LedgerStatus);
                        });
                        snapshot->Sets = std::move(loaded.Sets);
                    } catch (const std::exception& error) {
                        snapshot->SetsFailed = true;
                        snapshot->HasSets = false;
                        snapshot->Sets.clear();
                        logger->LogWarning("Sets of instance {InstanceId} could not be read: {Error}", id, error.what());
                    }
                }
            } catch (const std::exception& error) {
                // Neither list says what the ledger holds now; each says the read failed.
                snapshot->Failed = true;
                logger->LogWarning("Ledger reload of instance {InstanceId} failed: {Error}", id, error.what());
            }
            PostGuarded(shared, [snapshot](StrategyInstanceViewModel& vm) {
                if (snapshot->Generation != vm.m_ledgerGeneration) return;  // a newer load is coming
                vm.ApplyLedger(*snapshot);
            });
        },
        [] {});
}

void StrategyInstanceViewModel::ApplyLedger(const LedgerSnapshot& snapshot) {
    const bool wasFailed = m_setsRead.HasFailed();
    const bool positionsWereFailed = m_positionsRead.HasFailed();
    // What a list showed may no longer be what the ledger holds: a failed read says so instead.
    if (snapshot.Failed || snapshot.OrdersFailed) {
        if (m_orders) ShowPositionsFailed();
    } else if (snapshot.HasOrders) {
        const bool wasRead = m_positionsRead.Rows() != nullptr;
        m_positionsRead = LedgerRead<PositionsRead>::Read({});
        ApplyPositions(snapshot);
        if (!wasRead) Raise({"OpenLegsText"});  // a count now, even if the same number
    }
    if (snapshot.Failed || snapshot.SetsFailed) {
        if (m_ledger) {
            m_setsRead = LedgerRead<SetsRead>::Failed();
            ApplySets(LedgerSnapshot{});
        }
    } else if (snapshot.HasSets) {
        m_setsRead = LedgerRead<SetsRead>::Read({});
        ApplySets(snapshot);
    }
    if (positionsWereFailed != m_positionsRead.HasFailed()) Raise({"PositionsReadFailed"});
    Raise({"PastSetsCountText", "HasPastSets", "HasNoPastSets", "InstanceExecutionSetsCountText",
           "InstanceExecutionOrdersCountText", "HasInstanceExecutionSets", "HasNoInstanceExecutionSets"});
    if (wasFailed != m_setsRead.HasFailed()) emit LedgerReadFailedChanged();
    emit LedgerReloaded();
}

int StrategyInstanceViewModel::LegIndexOf(const QString& accountId) const {
    if (!m_row) return -1;
    const auto& accounts = m_row->Accounts();
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        if (accounts[i]->AccountId() == accountId) return static_cast<int>(i);
    }
    return -1;
}

void StrategyInstanceViewModel::ApplyPositions(const LedgerSnapshot& snapshot) {
    // A broker-closed order leaves the reconciled set once the ledger no longer holds it open.
    for (auto it = m_brokerClosed.begin(); it != m_brokerClosed.end();) {
        it = snapshot.ListedIds.contains(*it) ? std::next(it) : m_brokerClosed.erase(it);
    }
    std::map<std::string, Strategies::PositionRow*> existing;
    for (std::size_t i = 0; i < m_positionIds.size(); ++i) {
        existing[m_positionIds[i]] = static_cast<Strategies::PositionRow*>(m_positions->At(static_cast<int>(i)));
    }
    QList<QObject*> rows;
    std::vector<std::string> ids;
    bool unmanaged = !snapshot.Hosted || (m_row && m_row->IsRuntimeManualIntervention());
    for (const auto& order : snapshot.Positions) {
        if (m_brokerClosed.contains(order.Id)) continue;
        Strategies::PositionRow* row = nullptr;
        if (auto found = existing.find(order.Id); found != existing.end()) {
            row = found->second;
            existing.erase(found);
        } else {
            const QString accountId = Utf8(order.AccountId.ToString());
            const int leg = LegIndexOf(accountId);
            Strategies::PositionRow::Account account;
            account.AccountId = accountId;
            if (leg >= 0) {
                const Services::StrategyAccount* bound = m_row->Accounts()[static_cast<std::size_t>(leg)];
                account.IsBound = true;
                account.Login = bound->Login().value_or(QString());
                account.Server = bound->Server();
                account.Broker = bound->BrokerName();
                account.Platform = bound->Platform();
                account.ColorHex = bound->ColorHex();
            }
            Strategies::PositionRow::Order fixed;
            fixed.Role = Services::ExecutionLogReader::MapLegRole(order.Role);
            fixed.Symbol = Utf8(order.Symbol.ToString());
            fixed.Side = Upper(Utf8(order.Side));
            fixed.Digits = m_digits;
            row = new Strategies::PositionRow(std::move(account), std::move(fixed), m_settings, this);
            row->SetStaleAfter(m_staleQuoteAge);
            if (m_figuresNow) row->AgeTo(*m_figuresNow);
        }
        row->SetTicket(TicketNumber(order.PlatformOrderId));
        row->SetBrokerOrderId(order.PlatformOrderId ? Utf8(*order.PlatformOrderId) : QString());
        row->SetStatus(Utf8(order.Status));
        row->SetFailureMessage(Utf8(order.FailureMessage.value_or(std::string())));
        row->SetFill(order.FilledPrice, order.FilledVolume);
        std::optional<Decimal> difference;
        if (order.RequestedPrice && order.FilledPrice) {
            // Positive when filled worse than asked.
            difference = order.Side == "Sell" ? *order.RequestedPrice - *order.FilledPrice
                                              : *order.FilledPrice - *order.RequestedPrice;
        }
        row->SetSlippage(difference, m_pointSize > Decimal() ? std::optional<Decimal>(m_pointSize) : std::nullopt);
        if (order.PlatformOrderId) {
            const Core::AccountTicket key(order.AccountId.ToString(), *order.PlatformOrderId);
            if (auto profit = snapshot.ProfitByOrder.find(key); profit != snapshot.ProfitByOrder.end()) {
                if (snapshot.EngineValued) {
                    StampEngineProfit(*row, profit->second);
                } else if (const auto shownAt = row->CurrentPrice().ReadAt();
                           !shownAt || !(snapshot.ProfitsReadAt < *shownAt)) {
                    // A read from before the quote shown is of an older price: the leg keeps
                    // the figure of the price beside it.
                    row->SetPnl(Figure::Read(profit->second, snapshot.ProfitsReadAt));
                }
            }
        }
        rows.append(row);
        ids.push_back(order.Id);
    }
    const bool changed = !m_positions->Holds(rows);
    if (changed) m_positions->Reset(rows);
    m_positionIds = std::move(ids);
    for (auto& [id, gone] : existing) {
        if (m_closePosition && m_closePosition->IsArmed(gone)) m_closePosition->Disarm();
        gone->deleteLater();
    }
    RecomputePositionsNet();
    ValueLegsAtQuotes();
    if (m_openLegs != m_positions->Count()) {
        m_openLegs = m_positions->Count();
        OpenLegsChanged();
    }
    if (m_closePosition) m_closePosition->Revalidate();
    if (m_forceClose) m_forceClose->Revalidate();
    // Legs no running engine manages are the user's to close.
    SetHasOrphanLegs(m_positions->Count() > 0 && unmanaged);
    UpdateOrphanLegsBanner();
}

void StrategyInstanceViewModel::ShowPositionsFailed() {
    m_positionsRead = LedgerRead<PositionsRead>::Failed();
    if (m_closePosition) m_closePosition->Disarm();
    const QList<QObject*> gone = m_positions->Rows();
    m_positions->Clear();
    m_positionIds.clear();
    for (QObject* row : gone) row->deleteLater();
    m_openLegs = 0;
    OpenLegsChanged();
    RecomputePositionsNet();
    // The orphan-legs notice stays as the last read left it: nothing read says the legs are gone.
}

void StrategyInstanceViewModel::ApplySets(const LedgerSnapshot& snapshot) {
    const QString selected = m_selectedPastSet ? static_cast<Services::ExecSetRow*>(m_selectedPastSet.data())->Id()
                                               : QString();
    // New rows each time, all collapsed; the set log and the past sets rail list the same ones.
    QList<QObject*> oldSets = m_executionSets->Rows();
    for (QObject* row : m_pastSets->Rows()) {
        if (!oldSets.contains(row)) oldSets.append(row);
    }
    std::vector<QObject*> oldLegs = std::move(m_setLogLegs);
    m_setLogLegs.clear();
    QList<QObject*> setRows;
    for (const auto& set : snapshot.Sets) {
        std::vector<Services::ExecOrderRow*> legs;
        for (const auto& leg : set.Legs) {
            auto* row = Services::ExecOrderRow::FromDto(leg, m_time, this);
            row->SetSettings(m_settings);
            legs.push_back(row);
            m_setLogLegs.push_back(row);
        }
        auto* setRow = Services::ExecSetRow::FromDto(set, std::move(legs), m_time, this);
        setRow->SetSettings(m_settings);
        setRows.append(setRow);
    }
    m_executionSets->Reset(setRows);
    m_selectedPastSet = nullptr;
    m_pastSets->Reset(setRows);
    if (!selected.isEmpty()) SelectPastSet(selected);
    else Raise({"SelectedPastSet"});
    for (QObject* row : oldSets) row->deleteLater();
    for (QObject* row : oldLegs) row->deleteLater();
}

void StrategyInstanceViewModel::ApplyLiveProfits(const StrategyInstanceItem::LiveLegProfits& profits) {
    for (QObject* object : m_positions->Rows()) {
        auto* row = static_cast<Strategies::PositionRow*>(object);
        const std::string account = row->AccountId().toStdString();
        const std::string ticket = row->BrokerOrderId().toStdString();
        if (const auto* profit = StrategyInstanceItem::FindLiveLegProfit(profits, account, ticket)) {
            StampEngineProfit(*row, *profit);
        }
    }
    RecomputePositionsNet();
}

// One open leg valued at its leg's newest quote; the broker's profit is filled in on the worker.
struct StrategyInstanceViewModel::LegValuation {
    std::string OrderId;
    std::string AccountId;
    std::string Symbol;
    Platforms::Abstractions::OrderSide Side = Platforms::Abstractions::OrderSide::Buy;
    Decimal Volume;
    Decimal OpenPrice;
    Decimal Mark;
    Instant QuotedAt;
    std::optional<Decimal> Profit;
};

void StrategyInstanceViewModel::ValueLegsAtQuotes() {
    // Hosted or not, each leg is valued at the quote shown: the engine's own figures come with the
    // instance row's tick, seconds behind the quotes.
    if (IsDisposed()) return;
    if (m_valuing) {
        m_valueAgain = true;
        return;
    }
    auto legs = std::make_shared<std::vector<LegValuation>>();
    for (std::size_t i = 0; i < m_positionIds.size(); ++i) {
        const auto* row = static_cast<const Strategies::PositionRow*>(m_positions->At(static_cast<int>(i)));
        if (!row->HasFill()) continue;
        const int leg = LegIndexOf(row->AccountId());
        if (leg < 0 || leg >= static_cast<int>(m_lastQuotes.size())) continue;
        const auto& quote = m_lastQuotes[static_cast<std::size_t>(leg)];
        if (!quote) continue;
        // The figure shown was read after the quote (a broker's read of its open orders): it stays,
        // beside the quote's price.
        if (row->Pnl().ReadAt() && quote->At < *row->Pnl().ReadAt()) {
            auto* shown = static_cast<Strategies::PositionRow*>(m_positions->At(static_cast<int>(i)));
            shown->SetCurrentPrice(row->IsLong() ? quote->Bid : quote->Ask, quote->At);
            continue;
        }
        LegValuation valuation;
        valuation.OrderId = m_positionIds[i];
        valuation.AccountId = row->AccountId().toStdString();
        valuation.Symbol = row->Symbol().toStdString();
        valuation.Side = row->IsLong() ? Platforms::Abstractions::OrderSide::Buy : Platforms::Abstractions::OrderSide::Sell;
        valuation.Volume = *row->FillVolume();
        valuation.OpenPrice = *row->FillPrice();
        // A long position closes at the bid, a short one at the ask.
        valuation.Mark = row->IsLong() ? quote->Bid : quote->Ask;
        valuation.QuotedAt = quote->At;
        legs->push_back(std::move(valuation));
    }
    if (legs->empty()) return;
    m_valuing = true;
    auto shared = m_shared;
    auto session = m_session;
    auto logger = m_logger;
    // Finding the platform takes the session's lock and the broker's rule its own: a worker does both.
    App::Detail::RunOnWorkerThenResumeHere(
        [shared, session, logger, legs] {
            for (auto& leg : *legs) {
                try {
                    if (const auto platform = session->GetAccountApi(Core::AccountId(leg.AccountId))) {
                        leg.Profit = platform->CalculateOrderProfit(Core::Symbol(leg.Symbol), leg.Side, leg.Volume,
                                                                    leg.OpenPrice, leg.Mark);
                    }
                } catch (const std::exception& error) {
                    logger->LogWarning("Leg {OrderId} could not be valued at its quote: {Error}", leg.OrderId,
                                       error.what());
                }
            }
            PostGuarded(shared, [legs](StrategyInstanceViewModel& vm) { vm.ApplyValuations(*legs); });
        },
        [] {});
}

void StrategyInstanceViewModel::ApplyValuations(const std::vector<LegValuation>& legs) {
    m_valuing = false;
    for (const auto& leg : legs) {
        const auto found = std::find(m_positionIds.begin(), m_positionIds.end(), leg.OrderId);
        if (found == m_positionIds.end()) continue;
        auto* row = static_cast<Strategies::PositionRow*>(m_positions->At(static_cast<int>(found - m_positionIds.begin())));
        // An older quote than the one shown is no news (a reload valued the leg meanwhile).
        if (const auto shownAt = row->CurrentPrice().ReadAt(); shownAt && leg.QuotedAt < *shownAt) continue;
        // A figure the broker could not give leaves the price and figure shown, marked with their
        // age: a new price beside the old figure would not be the one it was worked out at.
        if (!leg.Profit) continue;
        if (row->Pnl().ReadAt() && leg.QuotedAt < *row->Pnl().ReadAt()) continue;
        row->SetCurrentPrice(leg.Mark, leg.QuotedAt);
        row->SetPnl(Figure::Read(*leg.Profit, leg.QuotedAt));
    }
    RecomputePositionsNet();
    if (m_valueAgain) {
        m_valueAgain = false;
        ValueLegsAtQuotes();
    }
}

void StrategyInstanceViewModel::StampEngineProfit(Strategies::PositionRow& row, const Decimal& profit) {
    const Figure shown = row.Pnl();
    // Once the screen values the leg at the quotes it shows, the engine's figure (from its own
    // tick, of a quote the screen may not show) would put a figure beside a price it is not of.
    if (row.CurrentPrice().ReadAt()) return;
    // Only a hedging engine keeps working its figures out: paused or stopping, a figure it still
    // reports keeps the age it had.
    if (shown == Figure::Known(profit) && shown.ReadAt() && EffectiveStatus() != StrategyInstanceStatus::Hedging) {
        return;
    }
    row.SetPnl(Figure::Read(profit, EngineProfitReadAt(LegIndexOf(row.AccountId()))));
}

void StrategyInstanceViewModel::RecomputePositionsNet() {
    Figure net = m_positionsRead.Rows() ? Figure::Known(Decimal()) : Figure();
    if (m_positionsRead.Rows()) {
        for (QObject* object : m_positions->Rows()) net += static_cast<Strategies::PositionRow*>(object)->Pnl();
    }
    if (net.SameReading(m_positionsNet)) return;
    const bool moved = !(net == m_positionsNet);
    m_positionsNet = net;
    if (moved) Raise({"PositionsNetText", "PositionsNetIsPositive"});
    if (m_figuresNow) AgeFigures();
}

void StrategyInstanceViewModel::RemovePosition(const std::string& orderId) {
    const auto found = std::find(m_positionIds.begin(), m_positionIds.end(), orderId);
    if (found == m_positionIds.end()) return;
    const int index = static_cast<int>(found - m_positionIds.begin());
    QObject* row = m_positions->At(index);
    if (m_closePosition && m_closePosition->IsArmed(row)) m_closePosition->Disarm();
    m_positions->RemoveAt(index);
    m_positionIds.erase(found);
    row->deleteLater();
    RecomputePositionsNet();
    m_openLegs = m_positions->Count();
    OpenLegsChanged();
    if (m_forceClose) m_forceClose->Revalidate();
    if (m_positions->Count() == 0) SetHasOrphanLegs(false);
    UpdateOrphanLegsBanner();
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
