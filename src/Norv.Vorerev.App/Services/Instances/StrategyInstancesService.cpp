/*
 * Builds the rows of the strategy instances and keeps them in step with the ledger, the engine's
 * lifecycle events and the accounts' connections. EnsureInitialized loads the rows, posts them to
 * the UI thread and subscribes; afterwards an event changes its row at once, and a background
 * ledger read posts back a mapping that may correct it. The model, aggregators, ledger stamps and
 * pending ends are worked on by the UI thread, while m_rows, the event counts and the escalations
 * are shared under their own mutexes. Posted work tests the shared alive flag before it touches
 * the service.
 */
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/LegStatus.h"

#include "../History/HistoryText.h"
#include "InstanceAggregator.h"
#include "Norv/Vorerev/State/Repositories/LayeredLifecycle.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Accounts/ColorHash.h"
#include "Norv/Vorerev/App/Services/History/ExecutionLogReader.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceEndGuard.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceStateMapper.h"
#include "Norv/Vorerev/App/Services/RealizedPnl.h"
#include "Norv/Vorerev/App/Services/Symbols/SymbolProductNormalizer.h"
#include "Norv/Vorerev/App/LanguageTable.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/Engine/Commands/StrategyContractVersion.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJsonCompatibility.h"
#include "Norv/Vorerev/Engine/StateMachines/LegacyStatusProjector.h"

#include <QCoreApplication>

#include <algorithm>
#include <charconv>

namespace Norv::Vorerev::App::Services {

using Detail::InstanceAggregator;
using Engine::StrategyInstanceStatus;
using Engine::StrategyLifecycleEvent;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::OperationCanceledException;
using Norv::Base::Required;
using Platforms::Abstractions::AccountsChangedEvent;
using Platforms::Abstractions::PlatformConnectionState;
using State::Repositories::StrategyInstanceRecord;

namespace {


// A word that cannot be parsed is not live here, whereas MapLayered treats such a word as live.
bool IsLiveLifecycle(std::string_view stored) {
    return State::Repositories::ParseInstanceLifecycle(stored) == State::Repositories::InstanceLifecycle::Live;
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The view points into the given string, so the optional must outlive every use of the result; a
// temporary must not be passed.
std::optional<std::string_view> ViewOf(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Whether a stored display name is only the type's own name, in either language: the wizard
// stores the catalog name in the language of the start. The card's title shows the type's name
// in the current language already; that copy, frozen in its language, names nothing more.
bool IsTypeName(const ITranslator& settings, const std::string& typeCode, const QString& name) {
    // The current translation is the common case and spares the walk through the table.
    const QString current = settings.TranslateStrategyTypeName(Utf8(typeCode));
    if (name == current) return true;
    const LanguageTable& table = LanguageTable::Instance();
    // The table row is found by its text, not by a key: a row that has the current name in one
    // language lends its other language for the comparison. A name stored in Chinese is so
    // recognised while the program runs in English. Several rows may share the text, hence the
    // walk goes on after a row that does not match.
    for (int row = 0; row < table.Count(); ++row) {
        if (table.English(row) != current && table.Chinese(row) != current) continue;
        if (name == table.English(row) || name == table.Chinese(row)) return true;
    }
    return false;
}

} // namespace

std::string PersistedAggregate::ToString() const {
    return Core::RecordPrinter("PersistedAggregate")
        .Add("Filled", Filled)
        .Add("RealizedPnl", RealizedPnl.ToString())
        .Add("HasOpenExposure", HasOpenExposure)
        .Finish();
}

// The account snapshots and the kept writes may be null, and the code that uses them tests for
// that. The UI thread is the application's thread; without an application object it is the thread
// that builds the service.
StrategyInstancesService::StrategyInstancesService(
    std::shared_ptr<IGlobalSession> session, std::shared_ptr<State::Repositories::IStrategyInstancesRepository> repo,
    std::shared_ptr<State::Repositories::IExecutionSetsRepository> executionSets,
    std::shared_ptr<State::Repositories::IOrdersRepository> orders, std::shared_ptr<Norv::Base::ITimeProvider> time,
    std::shared_ptr<Norv::Base::ILogger> logger, std::shared_ptr<ViewModels::Dialogs::IModalAlertService> modal,
    std::shared_ptr<const ITranslator> settings, std::shared_ptr<IUiPost> uiPost,
    std::shared_ptr<IAccountAggregateService> accountSnapshots,
    std::shared_ptr<const Engine::LedgerWriteKeeper> keptWrites)
    : m_session(Required(std::move(session), "session")),
      m_repo(Required(std::move(repo), "repo")),
      m_executionSets(Required(std::move(executionSets), "executionSets")),
      m_orders(Required(std::move(orders), "orders")),
      m_time(Required(std::move(time), "time")),
      m_logger(Required(std::move(logger), "logger")),
      m_modal(Required(std::move(modal), "modal")),
      m_settings(Required(std::move(settings), "settings")),
      m_uiPost(Required(std::move(uiPost), "uiPost")),
      m_accountSnapshots(std::move(accountSnapshots)),
      m_keptWrites(std::move(keptWrites)),
      m_uiThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : QThread::currentThread()),
      m_instances(new RowListModel(StrategyInstanceItem::staticMetaObject)),
      m_refreshes(std::make_shared<BackgroundTasks>(m_logger)),
      m_ticks(std::make_shared<BackgroundTasks>(m_logger)) {
    // An object can be moved only by the thread it lives in, and only while it has no parent. So
    // both are moved here by their creating thread, and the model gets its parent afterwards, when
    // the two share a thread again.
    if (m_uiThread && QThread::currentThread() != m_uiThread) {
        moveToThread(m_uiThread);
        m_instances->moveToThread(m_uiThread);
    }
    m_instances->setParent(this);
}

// The order matters. Dispose cuts subscriptions and timers, the two task groups end next, and only
// then does the alive flag fall, so that posted work still in the queue does nothing. The rows go
// last, as the aggregators and the model refer to them.
StrategyInstancesService::~StrategyInstancesService() {
    Dispose();
    m_ticks->Dispose();
    m_refreshes->Dispose();
    m_alive->store(false);
    // The aggregators are copied out and the map is cleared first, so disposing one cannot disturb
    // the map being walked.
    std::vector<std::shared_ptr<InstanceAggregator>> aggregators;
    for (auto& [id, aggregator] : m_aggregators) aggregators.push_back(aggregator);
    m_aggregators.clear();
    for (auto& aggregator : aggregators) aggregator->Dispose();
    // The model lets go of the rows before they are deleted, so it never points to a deleted row.
    if (m_instances) m_instances->Clear();
    std::lock_guard lock(m_rowsMutex);
    for (auto& [id, row] : m_rows) delete row;
    m_rows.clear();
}

// Must run in the thread that currently owns the object, which is the one that built it. Qt moves
// the children along, so a row takes its accounts with it.
void StrategyInstancesService::MoveToUiThread(QObject* object) const {
    if (m_uiThread && object->thread() != m_uiThread) object->moveToThread(m_uiThread);
}

// The lock covers the lookup, not the row. The pointer is meant for the UI thread, where replaced
// and dropped rows are deleted later by the event loop; null means the service keeps no row for
// the id.
StrategyInstanceItem* StrategyInstancesService::RowOf(const std::string& instanceId) const {
    std::lock_guard lock(m_rowsMutex);
    const auto found = m_rows.find(instanceId);
    return found == m_rows.end() ? nullptr : found->second;
}

// ------------------------------------------------------------------ load

void StrategyInstancesService::EnsureInitialized(std::stop_token token) {
    // The exchange lets one caller through. A second caller returns at once and does not wait for
    // the load to finish.
    if (m_initialized.exchange(true)) return;
    std::vector<StrategyInstanceItem*> newRows;
    try {
        // Active records come first, so an instance found in both lists is built from its active
        // record and the later duplicate is skipped by its id.
        auto records = m_repo->ListActive(token);
        auto recent = m_repo->ListRecent(RecentLimit, token);
        records.insert(records.end(), std::make_move_iterator(recent.begin()), std::make_move_iterator(recent.end()));
        std::set<std::string, std::less<>> seen;
        for (const auto& record : records) {
            if (!seen.insert(record.Id).second) continue;
            // On this first look an exposure that could not be read counts as open, so a parked
            // instance does not appear flat.
            const AggregateRead read = LoadPersistedAggregate(record.Id, token, true);
            const PersistedAggregate& aggregate = read.Aggregate;
            StrategyInstanceItem* row = TryBuildItem(record, aggregate.HasOpenExposure);
            if (!row) continue;
            row->SetFilled(aggregate.Filled);
            // A read that failed is no zero; open legs have no floating figure until it is read.
            row->SetRealizedPnl(aggregate.RealizedPnl);
            row->SetFloatingPnl(Decimal());
            row->SetIsFilledKnown(read.SetsRead);
            // With nothing open the floating figure is a known zero. An ended row can still have
            // open exposure here when the user took its legs over; those legs are no longer valued
            // for it, so its zero is known as well.
            row->SetIsFloatingPnlKnown(!aggregate.HasOpenExposure || row->State() == StrategyInstanceState::Ended);
            row->SetHoldsOpenLegs(aggregate.HasOpenExposure);
            newRows.push_back(row);
        }
    } catch (...) {
        // None of these rows has been registered or shown yet, so they can be deleted directly.
        for (StrategyInstanceItem* row : newRows) delete row;
        // A failed first load may be tried again (a transient ledger error must not leave the
        // screens empty for the whole session).
        m_initialized.store(false);
        throw;
    }
    {
        std::lock_guard lock(m_rowsMutex);
        for (StrategyInstanceItem* row : newRows) {
            auto& slot = m_rows[row->Id().toStdString()];
            if (slot && slot != row) slot->deleteLater();
            slot = row;
        }
    }
    // The rows are moved before the post below, because only this thread can hand them over and
    // the posted code uses them in the UI thread.
    for (StrategyInstanceItem* row : newRows) MoveToUiThread(row);

    // The flag is shared and outlives the service, so a callback that arrives late can still ask
    // it before touching any member.
    const auto alive = m_alive;
    m_uiPost->Post([this, alive, newRows] {
        if (!alive->load()) return;
        for (StrategyInstanceItem* row : newRows) {
            m_instances->Append(row);
            if (row->State() != StrategyInstanceState::Ended) StartAggregator(row);
        }
    });

    // Callbacks of other threads hold the queue itself: they may still run while the service ends.
    auto lifecycle = m_session->StrategyEvents()->LifecycleEvents().Subscribe(
        [this, alive, uiPost = m_uiPost](const StrategyLifecycleEvent& event) {
            uiPost->Post([this, alive, event] {
                if (alive->load()) OnLifecycleEvent(event);
            });
        });
    auto accounts = m_session->AccountsChanged().Subscribe([this, alive, uiPost = m_uiPost](const AccountsChangedEvent& event) {
        uiPost->Post([this, alive, event] {
            if (alive->load()) OnAccountsChanged(event);
        });
    });
    {
        std::lock_guard lock(m_subscriptionsMutex);
        m_lifecycleSubscription = std::move(lifecycle);
        m_accountsChangedSubscription = std::move(accounts);
    }

    // The map of account subscriptions belongs to the UI thread, so it is filled there. The rows
    // are copied out first so that the lock is not held while subscribing.
    m_uiPost->Post([this, alive] {
        if (!alive->load() || IsDisposed()) return;
        std::vector<StrategyInstanceItem*> rows;
        {
            std::lock_guard lock(m_rowsMutex);
            for (auto& [id, row] : m_rows) rows.push_back(row);
        }
        for (StrategyInstanceItem* row : rows) {
            // Connections matter to a row because they decide whether it can be resumed; a plainly
            // ended row, or one without a configuration, has nothing to follow.
            if (!row->Config() || IsPlainlyEnded(*row)) continue;
            const auto& legs = row->Config()->Accounts;
            if (!legs) continue;
            if (legs->A) EnsureAccountStateSubscription(legs->A->AccountInstanceId);
            if (legs->B) EnsureAccountStateSubscription(legs->B->AccountInstanceId);
        }
    });
}

// The sets and the orders are read apart, each with its own flag, so a failure of one still yields
// the figure of the other. Cancellation is passed on and never counted as a failed read.
// exposureUnknownIsOpen gives the exposure to assume when the orders cannot be read. A blank id is
// refused with an exception.
StrategyInstancesService::AggregateRead StrategyInstancesService::LoadPersistedAggregate(
    const std::string& instanceId, std::stop_token token, bool exposureUnknownIsOpen) {
    if (IsBlank(instanceId)) throw Norv::Base::ArgumentException("The instance id is blank.", "instanceId");
    AggregateRead read;
    PersistedAggregate& aggregate = read.Aggregate;
    try {
        // Only sets with a filled status count: three sets of which one was never filled give 2.
        for (const auto& set : m_executionSets->ListByInstance(instanceId, token)) {
            if (IsFilledSet(set.Status)) ++aggregate.Filled;
        }
    } catch (const OperationCanceledException&) {
        throw;
    } catch (const std::exception&) {
        read.SetsRead = false;
        m_logger->LogDebug(InitialAggregateRepoFailedEvent, std::current_exception(),
                           "Initial aggregate load: {Repo} read failed for instance {InstanceId}; row starts with zero aggregate values.",
                           "execution_sets", instanceId);
    }
    try {
        const auto orders = m_orders->ListByInstance(instanceId, token);
        aggregate.RealizedPnl = RealizedPnl::OfLegs(orders);
        aggregate.HasOpenExposure = HoldsOpenLegs(instanceId, orders);
    } catch (const OperationCanceledException&) {
        throw;
    } catch (const std::exception&) {
        // Unknown exposure counts as present: a parked instance must not read as flat.
        read.OrdersRead = false;
        aggregate.HasOpenExposure = exposureUnknownIsOpen;
        m_logger->LogDebug(InitialAggregateRepoFailedEvent, std::current_exception(),
                           "Initial aggregate load: {Repo} read failed for instance {InstanceId}; row starts with zero aggregate values.",
                           "orders", instanceId);
    }
    return read;
}

// An unreadable snapshot shows itself in two ways, as nullopt or as an exception, and callers have
// to treat both alike. The raw text goes along to the normalisation, which works on the parsed
// configuration and its source together.
std::optional<Engine::HedgingConfig> StrategyInstancesService::ReadConfig(const StrategyInstanceRecord& record) const {
    auto config = Engine::HedgingConfigJson::DeserializeConfig(record.ConfigSnapshotJson);
    if (!config) return std::nullopt;
    return Engine::HedgingConfigJsonCompatibility::NormalizeConfigSnapshot(*config, record.ConfigSnapshotJson);
}

// An account without a platform, or one that is still connecting, is not connected.
bool StrategyInstancesService::IsConnected(const std::string& accountId) const {
    auto platform = m_session->GetAccountApi(Core::AccountId(accountId));
    return platform && platform->State() == PlatformConnectionState::Connected;
}

// The host must be running and its current instance must be this one. A host that drives another
// instance does not attach this one.
bool StrategyInstancesService::IsAttachedTo(const std::string& instanceId) const {
    const auto host = m_session->StrategyHost();
    if (!host || !host->IsRunning()) return false;
    const auto info = host->CurrentInstanceInfo();
    return info && info->InstanceId == instanceId;
}

StrategyInstancesService::RenderFacts StrategyInstancesService::ComputeRenderFacts(
    const StrategyInstanceRecord& record, const std::optional<Engine::HedgingConfig>& config) const {
    RenderFacts facts;
    facts.IsAttached = IsAttachedTo(record.Id);
    facts.IsContractRecoverable = Engine::StrategyContractVersion::IsRecoverable(record.StrategyContractVersion);
    // Both A and B have to be connected; leg C is not asked. A configuration that lacks either leg
    // leaves the fact at its default.
    if (config && config->Accounts && config->Accounts->A && config->Accounts->B) {
        facts.LegsConnected =
            IsConnected(config->Accounts->A->AccountInstanceId) && IsConnected(config->Accounts->B->AccountInstanceId);
    }
    return facts;
}

// Builds a row for every record: one whose configuration throws or comes back empty is listed as
// unreadable rather than left out, so its open legs stay in sight.
StrategyInstanceItem* StrategyInstancesService::TryBuildItem(const StrategyInstanceRecord& record, bool hasOpenExposure) {
    // Legs the user took over with an informed override are theirs: the instance stays ended.
    if (State::Repositories::IsEndedLifecycle(record.Lifecycle) && record.EndReason == InstanceEndGuard::InformedOverrideReason) {
        hasOpenExposure = false;
    }
    std::optional<Engine::HedgingConfig> config;
    try {
        config = ReadConfig(record);
    } catch (const std::exception&) {
        m_logger->LogError(ConfigDeserializationFailedEvent, std::current_exception(),
                           "Failed to deserialize HedgingConfig snapshot for strategy instance {InstanceId}; row is listed as configuration unreadable.",
                           record.Id);
        return BuildUnreadableItem(record, hasOpenExposure);
    }
    if (!config) {
        m_logger->LogError(ConfigDeserializationFailedEvent,
                           "Failed to deserialize HedgingConfig snapshot for strategy instance {InstanceId}; row is listed as configuration unreadable.",
                           record.Id);
        return BuildUnreadableItem(record, hasOpenExposure);
    }
    const RenderFacts facts = ComputeRenderFacts(record, config);
    // Left empty when no engine drives the instance. StateOf reads that emptiness as not attached
    // and maps the row from the ledger alone.
    std::optional<StrategyInstanceStatus> engineStatus;
    if (facts.IsAttached) {
        const auto host = m_session->StrategyHost();
        engineStatus = host ? host->CurrentStatus() : std::nullopt;
    }
    // The manual intervention question is answered with false at this point; RefreshFromLedger
    // asks the ledger about it for an attached instance.
    const auto mapping = StateOf(record, true, engineStatus, facts.LegsConnected, false, hasOpenExposure);
    return BuildItem(record.Id, record.TypeCode, record.DisplayName, &*config, mapping, DeriveDetailedStatus(record),
                     record.StartedAt, record.EndedAt);
}

StrategyInstanceItem* StrategyInstancesService::BuildUnreadableItem(const StrategyInstanceRecord& record,
                                                                    bool hasOpenExposure) {
    // The legs' accounts come from the ledger's orders: an instance with open legs stays
    // listed, and closable, even when its stored configuration is lost.
    std::vector<StrategyAccount*> accounts;
    try {
        // Each account is taken once, with the leg of the first order that names it. Orders of B,
        // A and B again give (2, B) and (1, A), sorted to A, B. A role that is none of the three
        // gets 0 and comes first, and the stable sort keeps the ledger's order among equal legs.
        std::vector<std::pair<int, std::string>> legs;
        for (const auto& order : m_orders->ListByInstance(record.Id)) {
            const std::string account = order.AccountId.ToString();
            if (std::any_of(legs.begin(), legs.end(), [&](const auto& leg) { return leg.second == account; })) continue;
            const LegRole role = ExecutionLogReader::MapLegRole(order.Role);
            const int leg = role == LegRole::LegA ? 1 : role == LegRole::LegB ? 2 : role == LegRole::LegC ? 3 : 0;
            legs.emplace_back(leg, account);
        }
        std::stable_sort(legs.begin(), legs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [leg, account] : legs) accounts.push_back(BuildAccount(account, leg));
    } catch (const OperationCanceledException&) {
        throw;
    } catch (const std::exception&) {
        // Without the orders the row still shows its state; its chips stay empty.
    }
    const auto mapping = StrategyInstanceStateMapper::MapUnreadableConfig(record.Lifecycle, hasOpenExposure);
    // No configuration is passed, so BuildItem leaves the accounts empty and StartAggregator will
    // refuse the row. The accounts found in the orders are set afterwards.
    StrategyInstanceItem* row = BuildItem(record.Id, record.TypeCode, record.DisplayName, nullptr, mapping,
                                          DeriveDetailedStatus(record), record.StartedAt, record.EndedAt);
    // The line is built from the accounts before they are moved into the row.
    row->SetBrokerLine(BuildBrokerLine(accounts));
    row->SetAccounts(std::move(accounts));
    return row;
}

// Maps the engine's status alone, without asking the ledger. There is no display name, so the row
// takes its name from the type code and its label from the product.
StrategyInstanceItem* StrategyInstancesService::TryBuildItemFromSession(const std::string& instanceId,
                                                                        const std::string& typeCode,
                                                                        const Engine::HedgingConfig& config,
                                                                        StrategyInstanceStatus status,
                                                                        const Instant& startedAt) {
    return BuildItem(instanceId, typeCode, std::nullopt, &config, StrategyInstanceStateMapper::Map(status), status,
                     startedAt, std::nullopt);
}

// The shared last step for rows from the ledger, from a running session and without a
// configuration. The row has no parent: the caller owns it until it is registered in m_rows.
StrategyInstanceItem* StrategyInstancesService::BuildItem(const std::string& instanceId, const std::string& typeCode,
                                                          const std::optional<std::string>& displayName,
                                                          const Engine::HedgingConfig* config,
                                                          const StrategyInstanceStateMapping& mapping,
                                                          StrategyInstanceStatus detailedStatus,
                                                          const std::optional<Instant>& startedAt,
                                                          const std::optional<Instant>& endedAt) {
    // The product is taken from leg A's symbol alone; without a configuration the normaliser gets
    // no symbol.
    std::optional<std::string_view> symbolA;
    if (config && config->Accounts && config->Accounts->A) symbolA = config->Accounts->A->Symbol;
    const QString product = Utf8(SymbolProductNormalizer::Normalize(symbolA));
    std::vector<StrategyAccount*> accounts = config ? BuildAccounts(*config) : std::vector<StrategyAccount*>();
    const Instant now = m_time->GetUtcNow();
    // A record without a start shows the present moment as its start. The run time is still worked
    // out from the original value and so stays empty.
    const Instant start = startedAt.value_or(now);

    auto* row = new StrategyInstanceItem();
    row->SetId(Utf8(instanceId));
    row->SetTypeCode(Utf8(typeCode));
    row->SetName(displayName ? Utf8(*displayName) : Utf8(typeCode));
    // A stored name becomes the label only if it says more than the type: a blank name, or the
    // type's own name in either language, gives way to the product.
    const bool named = displayName && !IsBlank(*displayName) && !IsTypeName(*m_settings, typeCode, Utf8(*displayName));
    row->SetLabel(named ? Utf8(*displayName) : product);
    row->SetBrokerLine(BuildBrokerLine(accounts));
    ApplyMapping(*row, detailedStatus, mapping);
    if (config) row->SetConfig(std::make_shared<const Engine::HedgingConfig>(*config));
    row->SetStartedAt(FormatTimestamp(start));
    row->SetEndedAt(endedAt ? std::optional<QString>(FormatTimestamp(*endedAt)) : std::nullopt);
    row->SetStartedAtUtc(start);
    row->SetEndedAtUtc(endedAt);
    row->SetRuntime(FormatRuntime(startedAt, endedAt, now));
    row->SetSymbol(product);
    row->SetAccounts(std::move(accounts));
    if (config && config->EntryRule) row->SetEntryDirection(config->EntryRule->Direction);
    return row;
}

// The order A, B, C matters, as BuildBrokerLine joins the first two entries.
std::vector<StrategyAccount*> StrategyInstancesService::BuildAccounts(const Engine::HedgingConfig& config) {
    std::vector<StrategyAccount*> accounts;
    accounts.reserve(3);
    if (!config.Accounts) return accounts;
    const auto& legs = *config.Accounts;
    if (legs.A) accounts.push_back(BuildAccount(legs.A->AccountInstanceId, 1));
    if (legs.B) accounts.push_back(BuildAccount(legs.B->AccountInstanceId, 2));
    // Leg C is optional: it gets a chip only when it is enabled and names an account.
    if (legs.C && legs.C->Enabled && legs.C->AccountInstanceId && !legs.C->AccountInstanceId->empty()) {
        accounts.push_back(BuildAccount(*legs.C->AccountInstanceId, 3));
    }
    return accounts;
}

// Makes the chip of one leg. The account has no parent until SetAccounts gives it to a row.
StrategyAccount* StrategyInstancesService::BuildAccount(const std::string& accountId, int leg) {
    auto* account = new StrategyAccount();
    account->SetLeg(leg);
    const auto records = m_session->AccountRecords();
    const auto found = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.Id == accountId; });
    // An account the session does not know still gets a chip, offline and with dashes, so the row
    // shows that the leg exists. Its colour comes from the id, as there is no company name to
    // derive it from.
    if (found == records.end()) {
        account->SetAccountId(Utf8(accountId));
        account->SetBrokerName(QStringLiteral("Unknown"));
        account->SetPlatform(HistoryText::Dash);
        account->SetServer(HistoryText::Dash);
        account->SetColorHex(Utf8(ColorHash::DeriveHex(accountId, 0.65, 0.5)));
        account->SetConn(ConnState::Offline);
        return account;
    }
    account->SetAccountId(Utf8(found->Id));
    account->SetLogin(Utf8(found->Login));
    account->SetBrokerName(Utf8(found->CompanyName));
    account->SetPlatform(Utf8(found->Platform));
    account->SetServer(Utf8(found->Server));
    // Derived from the company name, so accounts of one broker share a colour.
    account->SetColorHex(Utf8(ColorHash::DeriveHex(found->CompanyName, 0.65, 0.5)));
    // A starting value; where snapshots are available, the first one replaces it with the real
    // connection state.
    account->SetConn(ConnState::Online);
    if (m_accountSnapshots) {
        const Core::AccountId id(found->Id);
        m_accountSnapshots->EnsureWatcher(id);
        // The guarded pointer turns null when the chip is deleted with its row. The watch itself
        // is kept until Reset and may report after that.
        QPointer<StrategyAccount> chip(account);
        const auto alive = m_alive;
        auto watch = m_accountSnapshots->Watch(id, [alive, chip, uiPost = m_uiPost](const AccountAggregate& snapshot) {
            PostAccountSnapshot(uiPost, alive, chip, snapshot);
        });
        std::lock_guard lock(m_subscriptionsMutex);
        m_accountWatches.push_back(std::move(watch));
    }
    return account;
}

// Takes the queue and the flag instead of the service, so a snapshot that arrives late needs no
// member of it.
void StrategyInstancesService::PostAccountSnapshot(const std::shared_ptr<IUiPost>& uiPost,
                                                   const std::shared_ptr<std::atomic<bool>>& alive,
                                                   const QPointer<StrategyAccount>& chip, const AccountAggregate& snapshot) {
    uiPost->Post([uiPost, alive, chip, snapshot] {
        if (!alive->load() || !chip) return;
        // The last snapshot is replayed at once, while a load off the UI thread may still hold the
        // chip: it is applied once the chip's row has been handed to this thread.
        if (chip->thread() != QThread::currentThread()) {
            PostAccountSnapshot(uiPost, alive, chip, snapshot);
            return;
        }
        ApplyAccountSnapshot(*chip, snapshot);
    });
}

// Brings one snapshot onto the chip. A state that is neither connected nor on its way to being
// connected reads as offline.
void StrategyInstancesService::ApplyAccountSnapshot(StrategyAccount& account, const AccountAggregate& snapshot) {
    switch (snapshot.Conn) {
    case PlatformConnectionState::Connected: account.SetConn(ConnState::Online); break;
    case PlatformConnectionState::Connecting:
    case PlatformConnectionState::Reconnecting: account.SetConn(ConnState::Connecting); break;
    default: account.SetConn(ConnState::Offline); break;
    }
    account.SetPingMs(snapshot.PingMs ? std::optional<int>(*snapshot.PingMs) : std::nullopt);
    // A snapshot without account information leaves the last money figures standing; only the
    // connection and the ping follow it.
    if (snapshot.Info) {
        const auto& info = *snapshot.Info;
        account.SetLeverage(static_cast<int>(info.Leverage));
        account.SetBalance(info.Balance.Amount);
        account.SetEquity(info.Equity.Amount);
        account.SetMargin(info.Margin.Amount);
        account.SetFreeMargin(info.FreeMargin.Amount);
        // A level of zero or below is shown as absent, not as a level of 0.
        account.SetMarginLevel(info.MarginLevel > Decimal() ? std::optional<Decimal>(info.MarginLevel) : std::nullopt);
    }
}

// Only the first two accounts are named, so an instance with a third leg still reads as "A ↔ B".
// Two or more entries rely on the order set by the builders.
QString StrategyInstancesService::BuildBrokerLine(const std::vector<StrategyAccount*>& accounts) {
    if (accounts.empty()) return {};
    if (accounts.size() == 1) return accounts[0]->AccountPrimaryDisplay();
    return accounts[0]->AccountPrimaryDisplay() + QStringLiteral(" ↔ ") + accounts[1]->AccountPrimaryDisplay();
}

QString StrategyInstancesService::FormatTimestamp(const Instant& instant) {
    // The ticks are shifted to local time and wrapped in an Instant only to be formatted. The
    // wrapped value is not a true UTC moment and must not be used for arithmetic.
    return Utf8(Instant::FromUtcTicks(HistoryText::LocalClockTicks(instant)).ToString("yyyy-MM-dd HH:mm:ss"));
}

// Gives the time from the start to the end, or to now while there is no end. 45 s reads "45s", 125
// s reads "2m" and 3725 s reads "1h 02m". Without a start the text is empty, and an end before the
// start counts as 0.
QString StrategyInstancesService::FormatRuntime(const std::optional<Instant>& startedAt,
                                                const std::optional<Instant>& endedAt, const Instant& now) {
    if (!startedAt) return {};
    std::int64_t ticks = endedAt.value_or(now).UtcTicks() - startedAt->UtcTicks();
    if (ticks < 0) ticks = 0;
    const std::int64_t seconds = ticks / Norv::Base::TimeSpan::TicksPerSecond;
    if (seconds >= 3600) {
        return QString::number(seconds / 3600) + QStringLiteral("h ") +
               QStringLiteral("%1").arg((seconds / 60) % 60, 2, 10, QLatin1Char('0')) + QStringLiteral("m");
    }
    if (seconds >= 60) return QString::number(seconds / 60) + QStringLiteral("m");
    return QString::number(seconds) + QStringLiteral("s");
}

// The switch has no default, so a compiler can point out a reason that was added without a key. A
// value outside the enumeration falls to the return below.
const char* StrategyInstancesService::StopReasonKey(Engine::StopReason reason) noexcept {
    switch (reason) {
    case Engine::StopReason::UserStop: return "InSubCancelled";
    case Engine::StopReason::OpenFailureStop: return "InStopReasonMaxOpenFailures";
    case Engine::StopReason::EntryQualityFailureStop: return "InStopReasonEntryQualityFailures";
    case Engine::StopReason::CloseFailureStop: return "InStopReasonMaxCloseFailures";
    case Engine::StopReason::ConfigInvalid: return "InStopReasonInvalidConfig";
    case Engine::StopReason::InitializationFailed: return "InStopReasonInitialization";
    case Engine::StopReason::SingleLegOpenFailed: return "InStopReasonSingleLegOpen";
    }
    return "InSubStopped";
}

// The row carries the English text of the key; the screens translate it back by the table.
QString StrategyInstancesService::StopReasonLabel(Engine::StopReason reason) {
    const LanguageTable& table = LanguageTable::Instance();
    // A negative index means the table lacks the key; the label is then the plain English word.
    const int row = table.IndexOf(QString::fromLatin1(StopReasonKey(reason)));
    return row >= 0 ? table.English(row) : QStringLiteral("Stopped");
}

// An ended record keeps its status as stored, by name or by number. A live one is projected from
// its lifecycle and run phase. Whatever cannot be projected, and every draft, reads as Paused.
StrategyInstanceStatus StrategyInstancesService::DeriveDetailedStatus(const StrategyInstanceRecord& record) {
    if (State::Repositories::IsEndedLifecycle(record.Lifecycle)) {
        if (auto byName = Core::TryParseEnum<StrategyInstanceStatus>(record.Status)) return *byName;
        int number = -1;
        const char* first = record.Status.data();
        const char* last = first + record.Status.size();
        const auto [end, error] = std::from_chars(first, last, number);
        // The whole text has to be a number within the enumeration: "3" is taken, while "3x", an
        // empty text or -1 is not. Without the range test the cast below could produce a status
        // that does not exist.
        if (error == std::errc() && end == last && !record.Status.empty() && number >= 0 &&
            number <= static_cast<int>(StrategyInstanceStatus::Cancelled)) {
            return static_cast<StrategyInstanceStatus>(number);
        }
        return StrategyInstanceStatus::Configuring;
    }
    if (IsLiveLifecycle(record.Lifecycle) && record.RunPhase) {
        try {
            return Engine::StateMachines::LegacyStatusProjector::Project(record.Lifecycle, ViewOf(record.RunPhase));
        } catch (const std::exception&) {
            return StrategyInstanceStatus::Paused;
        }
    }
    return StrategyInstanceStatus::Paused;
}

// Legs the user took over when ending the instance are no longer the instance's, so they do not
// count. The override matters only on an ended record.
bool StrategyInstancesService::OpenLegsCount(const StrategyInstanceRecord& record, bool holdsOpenLegs) {
    return holdsOpenLegs &&
           !(State::Repositories::IsEndedLifecycle(record.Lifecycle) && record.EndReason == InstanceEndGuard::InformedOverrideReason);
}

// The one place that decides which source draws the state. An unreadable configuration comes
// first, then a running engine, then the ledger. Open legs are weighed in each of the three.
StrategyInstanceStateMapping StrategyInstancesService::StateOf(const StrategyInstanceRecord& record,
                                                               bool configReadable,
                                                               std::optional<StrategyInstanceStatus> engineStatus,
                                                               bool legsConnected, bool manualInterventionOpen,
                                                               bool holdsOpenLegs) {
    const bool open = OpenLegsCount(record, holdsOpenLegs);
    if (!configReadable) return StrategyInstanceStateMapper::MapUnreadableConfig(record.Lifecycle, open);
    // The presence of an engine status is what says that an engine drives the instance.
    const bool attached = engineStatus.has_value();
    // A running status is mapped directly, with exposure first: WaitingEntry with a leg open
    // becomes NeedsAttention. An open manual intervention skips this branch, since only MapLayered
    // gives it its own label and flag.
    if (attached && !manualInterventionOpen) {
        const auto running = StrategyInstanceStateMapper::Map(*engineStatus);
        if (running.State != StrategyInstanceState::Ended) return StrategyInstanceStateMapper::ExposureFirst(running, open);
    }
    // An ended status and every instance no engine drives are mapped from the ledger.
    const bool recoverable = Engine::StrategyContractVersion::IsRecoverable(record.StrategyContractVersion);
    return StrategyInstanceStateMapper::MapLayered(record.Lifecycle, ViewOf(record.RunPhase), ViewOf(record.EndReason),
                                                   attached, recoverable, legsConnected, manualInterventionOpen, open);
}

// ------------------------------------------------------------------ ledger questions

bool StrategyInstancesService::QueryOpenLedgerExposure(const std::string& instanceId, std::stop_token token) {
    return HoldsOpenLegs(instanceId, m_orders->ListByInstance(instanceId, token));
}

bool StrategyInstancesService::HoldsOpenLegs(const std::string& instanceId,
                                             const std::vector<State::Repositories::OrderRecord>& orders) const {
    if (std::any_of(orders.begin(), orders.end(), [](const auto& order) { return Engine::IsOpenOrderStatus(order.Status); })) {
        return true;
    }
    // A refused write may be the row of a leg already sent: until it is stored the ledger cannot
    // say the instance is flat, and unknown exposure counts as open.
    return m_keptWrites && m_keptWrites->Holds(instanceId);
}

// A set left to the user counts only while one of its orders is still open, so closing the legs
// ends the intervention. The orders are read only for such sets. Read failures are passed on as
// exceptions.
bool StrategyInstancesService::QueryUnclosedManualInterventionLeg(const std::string& instanceId, std::stop_token token) {
    for (const auto& set : m_executionSets->ListByInstance(instanceId, token)) {
        if (!IsSetLeftToUser(set.Status)) continue;
        for (const auto& order : m_orders->ListByExecutionSet(set.Id, token)) {
            if (Engine::IsOpenOrderStatus(order.Status)) return true;
        }
    }
    return false;
}

// False means either no or not read. A caller that has to tell the two apart uses the query
// itself, as RefreshFromLedger does. Cancellation is passed on.
bool StrategyInstancesService::AnswerOrFalse(std::string_view instanceId,
                                             bool (StrategyInstancesService::*query)(const std::string&, std::stop_token),
                                             std::stop_token token) {
    const std::string id(instanceId);
    try {
        return (this->*query)(id, token);
    } catch (const OperationCanceledException&) {
        throw;
    } catch (const std::exception&) {
        m_logger->LogDebug(LedgerRefreshFailedEvent, std::current_exception(),
                           "Ledger refresh read failed for instance {InstanceId}; row keeps its previous projected state until the next event.",
                           id);
        return false;
    }
}

bool StrategyInstancesService::HasOpenLedgerExposure(std::string_view instanceId, std::stop_token token) {
    return AnswerOrFalse(instanceId, &StrategyInstancesService::QueryOpenLedgerExposure, std::move(token));
}

bool StrategyInstancesService::HasUnclosedManualInterventionLeg(std::string_view instanceId, std::stop_token token) {
    return AnswerOrFalse(instanceId, &StrategyInstancesService::QueryUnclosedManualInterventionLeg, std::move(token));
}

// ------------------------------------------------------------------ ledger refresh

void StrategyInstancesService::RefreshFromLedger(std::string_view instanceIdView, std::stop_token token) {
    // The id is copied because the posted work and the retry hold it after the caller's view may
    // be gone.
    const std::string instanceId(instanceIdView);
    if (IsBlank(instanceId) || IsDisposed()) return;
    // Taken before the first read, so that events handled during the reads can be noticed: with 4
    // here and a Stopped handled meanwhile, the posted part finds 5, drops this mapping and reads
    // again.
    const std::uint64_t eventsBefore = EventCount(instanceId);
    try {
        // Whether an engine drives it is asked before the record is read: an engine that lets go
        // has stored its writes, so a record read after it is the one it left. A record read
        // before it, mapped as no engine's, could be one the engine had not yet written.
        const bool attached = IsAttachedTo(instanceId);
        std::optional<StrategyInstanceStatus> engineStatus;
        if (attached) {
            const auto host = m_session->StrategyHost();
            engineStatus = host ? host->CurrentStatus() : std::nullopt;
        }
        const auto record = m_repo->GetById(instanceId, token);
        // Without a record there is nothing to map, and the row stays as it is.
        if (!record) return;
        std::optional<Engine::HedgingConfig> config;
        // A configuration that throws or is empty is not a failed refresh: StateOf is told it is
        // unreadable and still maps the row.
        try {
            config = ReadConfig(*record);
        } catch (const std::exception&) {
            config.reset();
        }
        const bool legsConnected = config && ComputeRenderFacts(*record, config).LegsConnected;
        // The escalation mark holds while an engine drives the live instance. Dropping it here
        // lets a later run of the same instance raise its own modal.
        if (!attached || State::Repositories::IsEndedLifecycle(record->Lifecycle)) {
            std::lock_guard lock(m_escalationsMutex);
            m_escalationsInFlight.erase(instanceId);
        }
        // A failed read leaves the row as it was rather than mapping it from a guess.
        const bool manualInterventionOpen = attached && QueryUnclosedManualInterventionLeg(instanceId, token);
        // Asked of every instance, the running one too: its state is drawn from its legs first.
        const bool exposureCounts = OpenLegsCount(*record, QueryOpenLedgerExposure(instanceId, token));
        const auto mapping = StateOf(*record, config.has_value(), engineStatus, legsConnected,
                                     manualInterventionOpen, exposureCounts);
        const StrategyInstanceStatus detailed = DeriveDetailedStatus(*record);
        const Instant updatedAt = record->UpdatedAt;
        const std::optional<Instant> endedAt = record->EndedAt;
        const auto alive = m_alive;
        // Only values are carried to the UI thread, where the row is looked up again, as it may
        // have been replaced or dropped since the read.
        m_uiPost->Post([this, alive, instanceId, detailed, mapping, updatedAt, endedAt, eventsBefore, exposureCounts] {
            if (!alive->load()) return;
            // An event handled meanwhile (a stop, say) is newer than this read: read again.
            if (EventCount(instanceId) != eventsBefore) {
                ScheduleLedgerRefresh(instanceId);
                return;
            }
            ApplyLedger(instanceId, detailed, mapping, updatedAt, endedAt, exposureCounts);
        });
    } catch (const OperationCanceledException&) {
        throw;
    } catch (const std::exception&) {
        m_logger->LogDebug(LedgerRefreshFailedEvent, std::current_exception(),
                           "Ledger refresh read failed for instance {InstanceId}; row keeps its last read state and reads again.",
                           instanceId);
        // Marks the row as unread and arms a retry; its shown state is not touched.
        PostLedgerUnread(instanceId, LedgerRetry::Refresh);
    }
}

// Read by background refreshes and raised by the event handlers, hence the mutex. An instance that
// had no event yet counts 0.
std::uint64_t StrategyInstancesService::EventCount(const std::string& instanceId) const {
    std::lock_guard lock(m_eventCountsMutex);
    const auto found = m_eventCounts.find(instanceId);
    return found == m_eventCounts.end() ? 0 : found->second;
}

void StrategyInstancesService::CountEvent(const std::string& instanceId) {
    std::lock_guard lock(m_eventCountsMutex);
    ++m_eventCounts[instanceId];
}

void StrategyInstancesService::ApplyLedger(const std::string& instanceId, StrategyInstanceStatus detailedStatus,
                                           const StrategyInstanceStateMapping& mapping, const Instant& updatedAt,
                                           const std::optional<Instant>& endedAt, bool holdsOpenLegs) {
    // Runs in the UI thread with a mapping made elsewhere, so both the service and the row may
    // have gone meanwhile.
    if (IsDisposed()) return;
    StrategyInstanceItem* row = RowOf(instanceId);
    if (!row) return;
    const auto stamp = m_ledgerStamps.find(instanceId);
    // Refreshes can overtake one another, so an older record does not replace a newer one. An
    // equal stamp is still applied: the orders are read apart from the record, and the mapping may
    // differ although the record did not move.
    if (stamp != m_ledgerStamps.end() && updatedAt < stamp->second) return;  // a stale read
    m_ledgerStamps[instanceId] = updatedAt;
    row->SetIsLedgerUnread(false);
    row->SetHoldsOpenLegs(holdsOpenLegs);
    // This mapping took the open legs into account itself, so an end that was waiting for them is
    // no longer needed.
    m_pendingEnds.erase(instanceId);

    // Kept so that ItemStateChanged is sent at the end only if the state really differs.
    const StrategyInstanceState before = row->State();
    ApplyMapping(*row, detailedStatus, mapping);
    // Set apart because ApplyMapping leaves this flag alone; lifecycle events therefore do not
    // clear an intervention that the ledger showed.
    row->SetIsRuntimeManualIntervention(mapping.IsRuntimeManualIntervention);
    if (mapping.State == StrategyInstanceState::Ended) {
        if (endedAt) {
            row->SetEndedAt(FormatTimestamp(*endedAt));
            row->SetEndedAtUtc(endedAt);
        }
        // An ended row's run time runs to its end, never to the moment of this refresh.
        if (row->EndedAtUtc()) row->SetRuntime(FormatRuntime(row->StartedAtUtc(), row->EndedAtUtc(), m_time->GetUtcNow()));
        // Stopped before the figures are zeroed, so that the aggregator does not go on valuing an
        // ended row.
        StopAggregator(instanceId);
        // The ledger itself mapped it: its exposure was looked at already.
        QueueTerminalAggregateRefresh(row, false);
        ZeroLiveFigures(*row);
    } else {
        // A live row's aggregator moves its run time on the screen's beat; a refresh between
        // two beats would cost a frame of its own.
        if (!m_aggregators.contains(instanceId)) {
            row->SetRuntime(FormatRuntime(row->StartedAtUtc(), row->EndedAtUtc(), m_time->GetUtcNow()));
        }
        // Open legs no engine drives: their floating figure is unknown until the brokers answer.
        if (mapping.IsParked && !m_aggregators.contains(instanceId)) row->SetIsFloatingPnlKnown(false);
        // Does nothing when an aggregator already runs or the row has no configuration. A parked
        // row gets one too, which is how its open legs can be valued.
        StartAggregator(row);
    }
    if (row->State() != before) emit ItemStateChanged(row->Id());
}

// Copies the mapping onto the row, each setter announcing its own change.
// IsRuntimeManualIntervention is left out on purpose: the caller that read the ledger sets it.
void StrategyInstancesService::ApplyMapping(StrategyInstanceItem& row, StrategyInstanceStatus detailedStatus,
                                            const StrategyInstanceStateMapping& mapping) {
    row.SetDetailedStatus(detailedStatus);
    row.SetState(mapping.State);
    row.SetSubLabel(mapping.Label);
    row.SetIsPaused(mapping.IsPaused);
    row.SetIsParked(mapping.IsParked);
    row.SetIsReconciling(mapping.IsReconciling);
    row.SetNeedsAttention(mapping.NeedsAttention);
    row.SetCanResume(mapping.CanResume);
    row.SetIsEndedNoPosition(mapping.IsEndedNoPosition);
    row.SetIsEndedRecoverable(mapping.IsEndedRecoverable);
}

// With nothing open the floating profit is a known 0, whereas the basis becomes unread and shows a
// dash.
void StrategyInstancesService::ZeroLiveFigures(StrategyInstanceItem& row) {
    row.SetFloatingPnl(Decimal());
    row.SetIsFloatingPnlKnown(true);
    row.SetBasisALong(Decimal());
    row.SetBasisAShort(Decimal());
    row.SetBasisReadAt(std::nullopt);
}

// Shows an end told by the engine, but only if the row is not known to hold open legs.
// HoldsOpenLegs must therefore be up to date before this is called.
void StrategyInstancesService::ShowEnd(StrategyInstanceItem& row, StrategyInstanceStatus detailedStatus,
                                       const StrategyInstanceStateMapping& ended) {
    if (!row.HoldsOpenLegs()) {
        ApplyMapping(row, detailedStatus, ended);
        ZeroLiveFigures(row);
        return;
    }
    // Legs that may be open outweigh the end the engine tells: the row stays needing attention,
    // with End offered, until the ledger shows them flat. No engine values them any more, so
    // their floating figure is not read until the brokers answer.
    m_pendingEnds[row.Id().toStdString()] = PendingEnd{detailedStatus, ended};
    // For an ended mapping with open legs this gives the parked mapping without Resume. The label
    // of the real end waits in m_pendingEnds until RefreshTerminalAggregate finds the ledger flat.
    ApplyMapping(row, detailedStatus, StrategyInstanceStateMapper::ExposureFirst(ended, true));
    row.SetIsFloatingPnlKnown(false);
}

// May be called from a background task: the row and the timer are handled in the posted part.
void StrategyInstancesService::PostLedgerUnread(const std::string& instanceId, LedgerRetry retry) {
    const auto alive = m_alive;
    m_uiPost->Post([this, alive, instanceId, retry] {
        if (!alive->load() || IsDisposed()) return;
        StrategyInstanceItem* row = RowOf(instanceId);
        if (!row) return;
        row->SetIsLedgerUnread(true);
        std::lock_guard lock(m_subscriptionsMutex);
        // One timer for each instance, created unarmed. A further failure finds it here and arms
        // it again, so retries of one instance do not pile up.
        auto& timer = m_ledgerRetries[instanceId];
        if (!timer) {
            timer = m_time->CreateTimer(
                [this, alive, instanceId, retry, uiPost = m_uiPost] {
                    uiPost->Post([this, alive, instanceId, retry] {
                        if (!alive->load() || IsDisposed()) return;
                        // Looked up again, as the row may have gone during the delay.
                        StrategyInstanceItem* again = RowOf(instanceId);
                        if (!again) return;
                        switch (retry) {
                        case LedgerRetry::Refresh: ScheduleLedgerRefresh(instanceId); break;
                        case LedgerRetry::TerminalAggregate: QueueTerminalAggregateRefresh(again); break;
                        }
                    });
                },
                Norv::Base::InfiniteTimeSpan, Norv::Base::InfiniteTimeSpan);
        }
        // Fires once. If the retried read fails too, it comes back here and sets the next one.
        timer->Change(LedgerRetryDelay, Norv::Base::InfiniteTimeSpan);
    });
}

// ------------------------------------------------------------------ lifecycle events (UI thread)

void StrategyInstancesService::OnLifecycleEvent(const StrategyLifecycleEvent& event) {
    // An event queued before the disposal still arrives; the rows are no longer this service's.
    if (IsDisposed()) return;
    // The handlers run from the UI queue, so a failure is logged here and does not escape into the
    // event loop; the events that follow are still handled.
    try {
        std::visit(
            [this](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                // The last branch is a compile-time check: a new kind of event does not build
                // until it is given a handler or named here.
                if constexpr (std::is_same_v<T, StrategyLifecycleEvent::Started>) HandleStarted(value);
                else if constexpr (std::is_same_v<T, StrategyLifecycleEvent::StatusChanged>) HandleStatusChanged(value);
                else if constexpr (std::is_same_v<T, StrategyLifecycleEvent::Stopped>) HandleStopped(value);
                else if constexpr (std::is_same_v<T, StrategyLifecycleEvent::Detached>) HandleDetached(value);
                // The row's figures follow from its aggregator; the screens read the leg themselves.
                else static_assert(std::is_same_v<T, StrategyLifecycleEvent::LegStored>);
            },
            event.Get());
    } catch (const std::exception&) {
        m_logger->LogError(LifecycleHandlingFailedEvent, std::current_exception(),
                           "Strategy lifecycle handler threw while processing event for instance {InstanceId}.",
                           event.InstanceId());
    }
}

void StrategyInstancesService::HandleStarted(const StrategyLifecycleEvent::Started& started) {
    // A row that already exists is left alone, so a repeated Started neither adds a second row nor
    // restarts its aggregator.
    if (RowOf(started.InstanceId)) return;
    const auto host = m_session->StrategyHost();
    const auto info = host ? host->CurrentInstanceInfo() : nullptr;
    std::shared_ptr<const Engine::HedgingConfig> config;
    // The host may already drive another instance when this event is handled; its configuration
    // must not end up on this row.
    if (info && info->InstanceId == started.InstanceId) {
        // The pointer leads to the Config inside info and shares ownership of info, so the
        // configuration stays alive without being copied.
        config = std::shared_ptr<const Engine::HedgingConfig>(info, &info->Config);
    }
    if (!config) {
        m_logger->LogWarning(StartedWithoutCurrentConfigEvent,
                             "Started lifecycle event for instance {InstanceId} arrived but session.CurrentConfig / CurrentInstanceId did not match; row will not be added until next EnsureInitializedAsync.",
                             started.InstanceId);
        return;
    }
    // The host cannot be null here: a configuration was found only through it.
    const StrategyInstanceStatus status = host->CurrentStatus().value_or(StrategyInstanceStatus::Initializing);
    StrategyInstanceItem* row = TryBuildItemFromSession(started.InstanceId, started.TypeCode, *config, status, started.At);
    // A run started now holds nothing yet; the aggregator's first look at the ledger, at once,
    // maps it again should it find a leg open.
    row->SetHoldsOpenLegs(false);
    {
        std::lock_guard lock(m_rowsMutex);
        m_rows[started.InstanceId] = row;
    }
    // The newest run goes to the top of the list. It is in m_rows by now, so a lookup by its id
    // succeeds.
    m_instances->Insert(0, row);
    StartAggregator(row);
}

void StrategyInstancesService::HandleStatusChanged(const StrategyLifecycleEvent::StatusChanged& changed) {
    StrategyInstanceItem* row = RowOf(changed.InstanceId);
    if (!row) return;
    // Counted before the row changes, so a ledger read already under way is recognised as older
    // and repeated.
    CountEvent(changed.InstanceId);
    const StrategyInstanceState before = row->State();
    // Asked before the mapping is applied, since that may turn the row to Ended and change the
    // answer.
    const bool endKnown = HasKnownEnd(*row);
    const auto mapping = StrategyInstanceStateMapper::Map(changed.To);
    if (mapping.State == StrategyInstanceState::Ended) {
        ShowEnd(*row, changed.To, mapping);
    } else {
        // Opening, Hedging, Closing and Stopping all map to Hedging, and in each of them a leg may
        // be open. Should Cooldown follow, the row shows NeedsAttention until the ledger has been
        // read, not a flat Waiting.
        if (mapping.State == StrategyInstanceState::Hedging) row->SetHoldsOpenLegs(true);
        // Until the ledger is read again, the legs it last held open count (the aggregator's
        // refresh below reads them).
        ApplyMapping(*row, changed.To, StrategyInstanceStateMapper::ExposureFirst(mapping, row->HoldsOpenLegs()));
    }
    // Only the first end sets the moment; a second ended status leaves it where it was.
    if (mapping.State == StrategyInstanceState::Ended && !endKnown) {
        row->SetEndedAt(FormatTimestamp(changed.At));
        row->SetEndedAtUtc(changed.At);
    }
    // A live row's run time moves on its aggregator's beat: an event read late would set it back
    // to the moment of the change, between two beats.
    if (!endKnown && (mapping.State == StrategyInstanceState::Ended || !m_aggregators.contains(changed.InstanceId))) {
        row->SetRuntime(FormatRuntime(row->StartedAtUtc(), row->EndedAtUtc(), changed.At));
    }
    if (mapping.State == StrategyInstanceState::Ended) {
        // An ended run needs no more valuing. Its final figures come from the ledger through the
        // refresh queued next.
        StopAggregator(changed.InstanceId);
        QueueTerminalAggregateRefresh(row);
    } else if (const auto found = m_aggregators.find(changed.InstanceId); found != m_aggregators.end()) {
        // The aggregator reads the ledger again, which also settles the assumption about open legs
        // made above.
        found->second->RequestRefresh();
    }
    if (row->State() != before) emit ItemStateChanged(row->Id());
    if (changed.To == StrategyInstanceStatus::Paused) ScheduleLedgerRefresh(changed.InstanceId);
}

void StrategyInstancesService::HandleStopped(const StrategyLifecycleEvent::Stopped& stopped) {
    StrategyInstanceItem* row = RowOf(stopped.InstanceId);
    if (!row) return;
    // Marks ledger reads already under way as older than this stop.
    CountEvent(stopped.InstanceId);
    const StrategyInstanceState before = row->State();
    // A row already shown as ended keeps its label: the reason of a later Stopped does not replace
    // it.
    if (before != StrategyInstanceState::Ended) {
        StrategyInstanceStateMapping ended;
        ended.State = StrategyInstanceState::Ended;
        ended.Label = StopReasonLabel(stopped.Reason);
        // Carried over, because ApplyMapping would otherwise reset the flag to the default of the
        // new mapping.
        ended.IsEndedNoPosition = row->IsEndedNoPosition();
        ShowEnd(*row, row->DetailedStatus(), ended);
    }
    // An instance ends once: a later Stopped (the host releasing it when the next one starts)
    // must not move its end to that moment. The ledger's own end follows with the figures.
    if (!(before == StrategyInstanceState::Ended && row->EndedAtUtc())) {
        row->SetEndedAt(FormatTimestamp(stopped.At));
        row->SetEndedAtUtc(stopped.At);
        row->SetRuntime(FormatRuntime(row->StartedAtUtc(), row->EndedAtUtc(), stopped.At));
    }
    StopAggregator(stopped.InstanceId);
    // Reads the final figures and, if an end is waiting for open legs, shows it as soon as the
    // ledger is flat.
    QueueTerminalAggregateRefresh(row);
    if (row->State() != before) emit ItemStateChanged(row->Id());
}

void StrategyInstancesService::HandleDetached(const StrategyLifecycleEvent::Detached& detached) {
    // Being released by the engine is not an end. The row keeps its state until the ledger read
    // below tells whether it is ended or parked.
    if (!RowOf(detached.InstanceId)) return;
    // A read taken while the engine still drove it is older than this: it is read again.
    CountEvent(detached.InstanceId);
    // The aggregator goes first; ApplyLedger starts a new one if the instance is still live in the
    // ledger.
    StopAggregator(detached.InstanceId);
    ScheduleLedgerRefresh(detached.InstanceId);
}

// ------------------------------------------------------------------ accounts (UI thread)

void StrategyInstancesService::OnAccountsChanged(const AccountsChangedEvent& event) {
    if (IsDisposed()) return;
    if (const auto* added = event.As<AccountsChangedEvent::Added>()) {
        if (!added->Account) return;
        const std::string id = added->Account->AccountId().ToString();
        // The account may have had no platform when the rows were loaded, in which case nothing
        // was subscribed. An existing subscription is kept.
        EnsureAccountStateSubscription(id);
        ScheduleConnectivityRefreshForAccount(id);
    } else if (const auto* removed = event.As<AccountsChangedEvent::Removed>()) {
        const std::string id = removed->AccountId.ToString();
        if (auto found = m_accountStateSubscriptions.find(id); found != m_accountStateSubscriptions.end()) {
            // Taken out of the map before it is disposed, so the map is already consistent
            // whatever Dispose does. A failure to dispose must not keep the rows from being
            // refreshed.
            auto subscription = std::move(found->second);
            m_accountStateSubscriptions.erase(found);
            try {
                subscription.Dispose();
            } catch (...) {
            }
        }
        // Whether a parked row can be resumed depends on its legs being connected, so the loss of
        // an account maps its rows again.
        ScheduleConnectivityRefreshForAccount(id);
    }
}

// Subscribes once for each account. Without a platform nothing is stored, so a later call can try
// again.
void StrategyInstancesService::EnsureAccountStateSubscription(const std::string& accountId) {
    if (accountId.empty() || m_accountStateSubscriptions.contains(accountId)) return;
    auto platform = m_session->GetAccountApi(Core::AccountId(accountId));
    if (!platform) return;
    const auto alive = m_alive;
    // The reported state is ignored: the refresh asks the platform for its state at the time it
    // runs, which may be newer.
    m_accountStateSubscriptions.emplace(
        accountId, platform->ConnectionStates().Subscribe([this, alive, accountId, uiPost = m_uiPost](const PlatformConnectionState&) {
            uiPost->Post([this, alive, accountId] {
                if (alive->load()) ScheduleConnectivityRefreshForAccount(accountId);
            });
        }));
}

// An ended row without an end moment does not qualify, so a later event may still supply one.
bool StrategyInstancesService::HasKnownEnd(const StrategyInstanceItem& row) {
    return row.State() == StrategyInstanceState::Ended && row.EndedAtUtc().has_value();
}

// Ended rows flagged as without position or as recoverable are not plainly ended and keep
// following their accounts.
bool StrategyInstancesService::IsPlainlyEnded(const StrategyInstanceItem& row) {
    return row.State() == StrategyInstanceState::Ended && !row.IsEndedNoPosition() && !row.IsEndedRecoverable();
}

// Leg C counts only while it is enabled. A row without a configuration names no account, even if
// it shows chips taken from its orders.
bool StrategyInstancesService::RowNamesAccount(const StrategyInstanceItem& row, const std::string& accountId) {
    if (!row.Config() || !row.Config()->Accounts) return false;
    const auto& legs = *row.Config()->Accounts;
    if (legs.A && legs.A->AccountInstanceId == accountId) return true;
    if (legs.B && legs.B->AccountInstanceId == accountId) return true;
    return legs.C && legs.C->Enabled && legs.C->AccountInstanceId == accountId;
}

// Gathers the rows touched by an account and refreshes them together after a pause, because
// connections tend to change in bursts.
void StrategyInstancesService::ScheduleConnectivityRefreshForAccount(const std::string& accountId) {
    if (IsDisposed() || accountId.empty()) return;
    bool matched = false;
    {
        // The block ends before the next mutex is taken, so the two locks are never held together
        // here.
        std::lock_guard lock(m_rowsMutex);
        for (const auto& [id, row] : m_rows) {
            if (!row->Config() || IsPlainlyEnded(*row) || !RowNamesAccount(*row, accountId)) continue;
            m_pendingConnectivity.insert(id);
            matched = true;
        }
    }
    if (!matched) return;
    std::lock_guard lock(m_subscriptionsMutex);
    if (!m_debounceTimer) {
        const auto alive = m_alive;
        m_debounceTimer = m_time->CreateTimer(
            [this, alive, uiPost = m_uiPost] {
                uiPost->Post([this, alive] {
                    if (alive->load()) OnConnectivityDebounced();
                });
            },
            Norv::Base::InfiniteTimeSpan, Norv::Base::InfiniteTimeSpan);
    }
    // Each change starts the wait anew: three changes in quick succession, each inside the wait of
    // the one before, lead to one refresh of an instance, not three.
    m_debounceTimer->Change(ConnectivityDebounce, Norv::Base::InfiniteTimeSpan);
}

void StrategyInstancesService::OnConnectivityDebounced() {
    if (IsDisposed()) return;
    // The set is moved out before the refreshes are scheduled, so ids that arrive later gather for
    // the next round. The clear is needed because a moved-from set has no guaranteed content.
    const auto pending = std::move(m_pendingConnectivity);
    m_pendingConnectivity.clear();
    for (const auto& id : pending) {
        if (RowOf(id)) ScheduleLedgerRefresh(id);
    }
}

// ------------------------------------------------------------------ aggregators (UI thread)

void StrategyInstancesService::StartAggregator(StrategyInstanceItem* row) {
    const std::string id = row->Id().toStdString();
    // Safe to call repeatedly: an instance has one aggregator at most. A row without a
    // configuration gets none, as there are no legs described to value.
    if (m_aggregators.contains(id) || !row->Config()) return;
    auto aggregator = std::make_shared<InstanceAggregator>(*this, row, row->Config());
    // Registered before it starts, so a nested call for the same instance during Start finds it
    // and does not create a second one.
    m_aggregators.emplace(id, aggregator);
    aggregator->Start();
}

void StrategyInstancesService::StopAggregator(const std::string& instanceId) {
    const auto found = m_aggregators.find(instanceId);
    if (found == m_aggregators.end()) return;
    // Taken out of the map first. The local pointer keeps it alive while it is disposed, and it is
    // gone from the map even if Dispose throws.
    auto aggregator = std::move(found->second);
    m_aggregators.erase(found);
    try {
        aggregator->Dispose();
    } catch (const std::exception&) {
        m_logger->LogWarning(AggregatorDisposeFailedEvent, std::current_exception(),
                             "InstanceAggregator dispose threw for instance {InstanceId}.", instanceId);
    }
}

// ------------------------------------------------------------------ background work

void StrategyInstancesService::ScheduleLedgerRefresh(const std::string& instanceId) {
    if (IsDisposed()) return;
    // The task's own stop token is not used: the default token never asks to stop, so a read that
    // has begun runs to its end.
    m_refreshes->Start("ledger refresh " + instanceId, [this, instanceId](std::stop_token) {
        try {
            RefreshFromLedger(instanceId, {});
        } catch (...) {
            // RefreshFromLedger logs its own failures; without a token nothing else escapes.
        }
    });
}

// remapOpenExposure is false when ApplyLedger calls, because it has just mapped the row from the
// ledger. With true, open legs would schedule a refresh, which comes back to ApplyLedger, and the
// two could go round without end.
void StrategyInstancesService::QueueTerminalAggregateRefresh(StrategyInstanceItem* row, bool remapOpenExposure) {
    if (IsDisposed()) return;
    const std::string instanceId = row->Id().toStdString();
    // The task gets the id and not the row, which may be deleted before the task runs.
    m_refreshes->Start("terminal aggregate " + instanceId, [this, instanceId, remapOpenExposure](std::stop_token) {
        RefreshTerminalAggregate(instanceId, remapOpenExposure);
    });
}

void StrategyInstancesService::RefreshTerminalAggregate(const std::string& instanceId, bool remapOpenExposure) {
    try {
        // The exposure assumed on failure is of no consequence here, since an incomplete read is
        // turned away just below.
        const AggregateRead read = LoadPersistedAggregate(instanceId, {}, false);
        if (!read.SetsRead || !read.OrdersRead) {
            // The row keeps the figures and the state it shows rather than taking zeros or an
            // end for what was not read, and reads again.
            PostLedgerUnread(instanceId, LedgerRetry::TerminalAggregate);
            // Caught at the end of this method, where it is logged; its purpose is to leave before
            // anything is posted to the row.
            throw Norv::Base::InvalidOperationException("The ledger could not be read.");
        }
        const PersistedAggregate aggregate = read.Aggregate;
        // The ledger's end of the instance, over the moment an event was handled.
        std::optional<Instant> endedAt;
        // This read only refines the end moment. If it fails, the figures read above are still
        // shown and the end stays as the event gave it.
        try {
            const auto record = m_repo->GetById(instanceId, {});
            if (record && State::Repositories::IsEndedLifecycle(record->Lifecycle)) endedAt = record->EndedAt;
        } catch (const std::exception&) {
            m_logger->LogDebug(TerminalAggregateRefreshFailedEvent, std::current_exception(),
                               "Terminal aggregate refresh failed for instance {InstanceId}; row keeps its previous aggregate values.",
                               instanceId);
        }
        const auto alive = m_alive;
        m_uiPost->Post([this, alive, instanceId, aggregate, endedAt, remapOpenExposure] {
            if (!alive->load() || IsDisposed()) return;
            if (StrategyInstanceItem* row = RowOf(instanceId)) {
                const StrategyInstanceState before = row->State();
                const auto pending = m_pendingEnds.find(instanceId);
                // Looks for an end that ShowEnd held back because legs might be open.
                if (!aggregate.HasOpenExposure && pending != m_pendingEnds.end()) {
                    // Flat in the ledger: the end the engine told is shown now.
                    ApplyMapping(*row, pending->second.DetailedStatus, pending->second.Ended);
                    m_pendingEnds.erase(pending);
                    ZeroLiveFigures(*row);
                }
                // A row that still needs attention for its open legs does not take the ledger's
                // end yet. The test comes after the pending end was applied, as that may just have
                // turned the row to Ended.
                if (endedAt && row->State() == StrategyInstanceState::Ended) {
                    row->SetEndedAt(FormatTimestamp(*endedAt));
                    row->SetEndedAtUtc(endedAt);
                    row->SetRuntime(FormatRuntime(row->StartedAtUtc(), endedAt, *endedAt));
                }
                row->SetFilled(aggregate.Filled);
                row->SetRealizedPnl(aggregate.RealizedPnl);
                row->SetFloatingPnl(Decimal());
                row->SetIsFilledKnown(true);
                row->SetIsLedgerUnread(false);
                row->SetHoldsOpenLegs(aggregate.HasOpenExposure);
                // Legs still open after the end: no floating figure until read, and the row is
                // mapped again from the ledger, which never shows it ended.
                row->SetIsFloatingPnlKnown(!aggregate.HasOpenExposure);
                // Sends the row back through the ledger mapping, which shows it as parked with End
                // offered.
                if (aggregate.HasOpenExposure && remapOpenExposure) ScheduleLedgerRefresh(instanceId);
                if (row->State() != before) emit ItemStateChanged(row->Id());
            }
        });
    } catch (const OperationCanceledException&) {
    } catch (const std::exception&) {
        m_logger->LogDebug(TerminalAggregateRefreshFailedEvent, std::current_exception(),
                           "Terminal aggregate refresh failed for instance {InstanceId}; row keeps its previous aggregate values.",
                           instanceId);
    }
}

// Called again and again while the intervention lasts; the mark set below makes it one modal
// rather than one for each call.
void StrategyInstancesService::EscalateRuntimeManualIntervention(const std::string& instanceId) {
    if (IsBlank(instanceId) || IsDisposed()) return;
    {
        std::lock_guard lock(m_escalationsMutex);
        // An insert that finds the id already there means the modal is being raised or was raised
        // in this run.
        if (!m_escalationsInFlight.insert(instanceId).second) return;
    }
    // Its modal waits for the user: on a thread of its own, so the instance's ticks go on
    // valuing its legs meanwhile rather than showing the figures of the moment it was raised.
    const bool started = m_ticks->Start("manual intervention " + instanceId, [this, instanceId](std::stop_token token) {
        try {
            RaiseRuntimeManualIntervention(instanceId, token);
        } catch (const OperationCanceledException&) {
            // The program ends: no one is left to answer it.
        }
    });
    // If the task did not start, nothing would ever drop the mark and the user would not be told,
    // so it is dropped here.
    if (!started) {
        std::lock_guard lock(m_escalationsMutex);
        m_escalationsInFlight.erase(instanceId);
    }
}

void StrategyInstancesService::RaiseRuntimeManualIntervention(const std::string& instanceId, std::stop_token token) {
    bool escalated = false;
    // Drops the mark on every way out that did not escalate, exceptions included, so that a later
    // call can try again. After an escalation the mark stays until RefreshFromLedger finds the
    // instance ended or no longer driven.
    struct Release {
        StrategyInstancesService& Service;
        const std::string& Id;
        bool& Escalated;
        ~Release() {
            if (Escalated) return;
            std::lock_guard lock(Service.m_escalationsMutex);
            Service.m_escalationsInFlight.erase(Id);
        }
    } release{*this, instanceId, escalated};
    try {
        const auto record = m_repo->GetById(instanceId, token);
        // Asked again at this point because the instance may have ended or been released between
        // the request and this task.
        if (record && IsLiveLifecycle(record->Lifecycle) && IsAttachedTo(record->Id)) {
            escalated = true;
            m_logger->LogWarning(RuntimeManualInterventionEscalatedEvent,
                                 "Runtime ManualIntervention escalated for instance {InstanceId}: blocking modal only, no persisted verdict (a leg could not be closed even at market).",
                                 instanceId);
            // The row is refreshed before the modal, as Show may hold this thread until the user
            // answers.
            RefreshFromLedger(instanceId, token);
            ViewModels::Dialogs::ModalAlertRequest request;
            request.Title = m_settings->Translate(QStringLiteral("ResumeNeedsAttentionTitle"));
            request.Body = ManualInterventionBody(instanceId, token);
            request.PrimaryLabel = m_settings->Translate(QStringLiteral("ModalAcknowledge"));
            request.Kind = ViewModels::Dialogs::ModalAlertKind::NeedsAttention;
            m_modal->Show(request, token);
        }
    } catch (const OperationCanceledException&) {
        throw;
    } catch (const std::exception&) {
        m_logger->LogError(RuntimeManualInterventionEscalationFailedEvent, std::current_exception(),
                           "Runtime ManualIntervention escalation failed for instance {InstanceId}; will retry on the next aggregate tick.",
                           instanceId);
    }
}

// Gathers the number of open legs and the broker's reason from one reading of the orders, so the
// two agree with each other.
QString StrategyInstancesService::ManualInterventionBody(const std::string& instanceId, std::stop_token token) {
    // Starts at 0 and counts up; empty stands for orders that could not be read. Both are cleared
    // together on failure, so half an answer is never shown.
    std::optional<int> open = 0;
    QString reason;
    try {
        const auto orders = m_orders->ListByInstance(instanceId, token);
        for (const auto& order : orders) {
            if (LegStatus::IsOpen(LegStatus::FromStored(order.Status))) ++*open;
        }
        reason = LegStatus::CloseRefusal(orders);
    } catch (const OperationCanceledException&) {
        throw;
    } catch (const std::exception&) {
        open.reset();
        reason.clear();
    }
    return ManualInterventionText(open, reason, *m_settings);
}

// One open leg gives the plain body, two or more the hedged one. No count, or a count of 0, gives
// the unread body, since the text cannot then say which legs are open.
QString StrategyInstancesService::ManualInterventionText(std::optional<int> openLegs, const QString& brokerReason,
                                                         const ITranslator& translator) {
    const char* key = "RuntimeManualInterventionUnreadBody";
    if (openLegs == 1) key = "RuntimeManualInterventionBody";
    else if (openLegs && *openLegs > 1) key = "RuntimeManualInterventionHedgedBody";
    return LegStatus::WithBrokerReason(translator.Translate(QString::fromLatin1(key)), brokerReason, translator);
}

// ------------------------------------------------------------------ reset and disposal

void StrategyInstancesService::Reset() {
    // These are moved out under the lock and disposed after it is released, so no callback that
    // needs the same mutex can be waited for while it is held.
    Norv::Base::Subscription lifecycle;
    Norv::Base::Subscription accounts;
    std::unique_ptr<Norv::Base::ITimer> debounce;
    std::map<std::string, std::unique_ptr<Norv::Base::ITimer>, std::less<>> retries;
    std::vector<Norv::Base::Subscription> watches;
    {
        std::lock_guard lock(m_subscriptionsMutex);
        lifecycle = std::move(m_lifecycleSubscription);
        accounts = std::move(m_accountsChangedSubscription);
        debounce = std::move(m_debounceTimer);
        retries = std::move(m_ledgerRetries);
        // A moved-from map has no guaranteed content, so it is cleared before anyone uses it
        // again.
        m_ledgerRetries.clear();
        watches = std::move(m_accountWatches);
        m_accountWatches.clear();
    }
    // The sources of new work stop first: lifecycle events, account changes, the debounce and the
    // retries.
    lifecycle.Dispose();
    accounts.Dispose();
    if (debounce) debounce->Dispose();
    for (auto& [id, timer] : retries) timer->Dispose();

    // The account-state subscriptions and the aggregators belong to the UI thread.
    auto dropUiOwned = [this] {
        // A subscription that fails to dispose must not keep the others, or the aggregators after
        // them, from being released.
        for (auto& [id, subscription] : m_accountStateSubscriptions) {
            try {
                subscription.Dispose();
            } catch (...) {
            }
        }
        m_accountStateSubscriptions.clear();
        m_pendingEnds.clear();
        auto aggregators = std::move(m_aggregators);
        m_aggregators.clear();
        for (auto& [id, aggregator] : aggregators) {
            try {
                aggregator->Dispose();
            } catch (const std::exception&) {
                m_logger->LogWarning(AggregatorDisposeFailedEvent, std::current_exception(),
                                     "InstanceAggregator dispose threw for instance {InstanceId}.", id);
            }
        }
    };
    for (auto& watch : watches) {
        try {
            watch.Dispose();
        } catch (...) {
        }
    }
    // In the UI thread the owned parts are dropped at once. From another thread they are left to
    // the posted block, and the remembered answer keeps that block from dropping them twice.
    const bool onUiThread = m_uiPost->IsUiThread();
    if (onUiThread) dropUiOwned();

    try {
        // Refreshes look up rows and post results for them, so they are drained before the rows
        // are given up. A failure is logged and the clearing goes on.
        m_refreshes->Drain();
    } catch (const std::exception&) {
        m_logger->LogDebug(TerminalAggregateDrainFailedEvent, std::current_exception(),
                           "Draining terminal aggregate refresh tasks failed during StrategyInstancesService disposal.");
    }

    const auto alive = m_alive;
    m_uiPost->Post([this, alive, onUiThread, dropUiOwned] {
        if (!alive->load()) return;
        if (!onUiThread) dropUiOwned();
        // The model is emptied before the rows are released, so no view asks it for a row that is
        // about to go.
        m_instances->Clear();
        std::map<std::string, StrategyInstanceItem*, std::less<>> rows;
        {
            std::lock_guard lock(m_rowsMutex);
            // Swapped out under the lock, so lookups from other threads find no row from here on.
            // The rows are deleted later by the event loop, as code further up the stack may still
            // use them.
            rows.swap(m_rows);
        }
        for (auto& [id, row] : rows) row->deleteLater();
        // Without this, the rows of the next load would be measured against the stamps of the old
        // ones.
        m_ledgerStamps.clear();
        m_pendingConnectivity.clear();
    });
    // Lets EnsureInitialized load everything afresh, so a service that was reset but not disposed
    // can be used again.
    m_initialized.store(false);
}

void StrategyInstancesService::Dispose() {
    // The flag is set before Reset, so the scheduling methods refuse new work from here on. The
    // exchange makes a second call, such as the destructor's, do nothing.
    if (m_disposed.exchange(true)) return;
    Reset();
    // The ticks may be inside a request to a trade server: whoever disposes waits for them here
    // (the shut-down does it off the UI thread), not the destructor wherever the last owner lets go.
    if (!m_uiPost->IsUiThread()) m_ticks->Dispose();
}

} // namespace Norv::Vorerev::App::Services
