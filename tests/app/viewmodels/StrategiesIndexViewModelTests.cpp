// The Strategy tab's view model over a listed set of instance rows and a scripted strategy host:
// its counts, filter and lists, which instance commands may run for which row, what they reach,
// how the wizard and the instance detail are opened, replaced and disposed.

#include "../../engine/HedgingConfigSamples.h"
#include "HomeTestSupport.h"
#include "InstanceTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/ExpectPropertySurface.h"
#include "Norv/Testing/ManualUiQueue.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Testing/TaskOutcome.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/App/Services/ToastService.h"
#include "Norv/Vorerev/App/ViewModels/Home/StrategyDescriptor.h"
#include "Norv/Vorerev/App/ViewModels/Home/VorerevTerminalViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategiesIndexViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyCatalogDefaults.h"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Testing::ManualUiQueue;
using Norv::Testing::NotifyRecorder;
using Norv::Testing::PropertyAccess;
using Norv::Testing::PropertyNotify;
using Norv::Testing::Instance::ScriptedSession;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::AsyncRelayCommand;
using Norv::Vorerev::App::CommandBase;
using Norv::Vorerev::App::RowListModel;
using Norv::Vorerev::App::Services::GuardedEndOutcome;
using Norv::Vorerev::App::Services::InstanceResumeOutcome;
using Norv::Vorerev::App::Services::StrategyAccount;
using Norv::Vorerev::App::Services::StrategyCatalogItem;
using Norv::Vorerev::App::Services::StrategyInstanceItem;
using Norv::Vorerev::App::Services::StrategyInstanceState;
using Norv::Vorerev::App::Services::ToastMessage;
using Norv::Vorerev::App::Services::ToastService;
using Norv::Vorerev::App::ViewModels::Strategies::StrategiesFilter;
using Norv::Vorerev::App::ViewModels::Strategies::StrategiesIndexViewModel;
using Norv::Vorerev::App::ViewModels::Strategies::StrategyCatalogDefaults;
using Norv::Vorerev::App::ViewModels::Strategies::StrategyInstanceViewModel;
using Norv::Vorerev::App::ViewModels::Strategies::StrategyWizardViewModel;
using Status = Norv::Vorerev::Engine::StrategyInstanceStatus;
namespace Engine = Norv::Vorerev::Engine;
namespace Svc = Norv::Vorerev::App::Services;

// One fixed moment serves both as the manual clock's time and as the start time of the rows, so
// nothing here depends on the real date.
const Instant T0 = Instant::FromUtc(2026, 3, 2, 9);

// The instance list as the service holds it; the test adds, removes and changes rows.
class ListedInstances final : public Svc::IStrategyInstancesService {
public:
    ListedInstances() : m_rows(StrategyInstanceItem::staticMetaObject, this) {}
    void EnsureInitialized(std::stop_token) override {
        // Counted before the possible throw, so a failed load counts as well; the retry test
        // relies on this when it expects two. The counter is atomic because loads run off the UI
        // thread.
        ++Initializations;
        if (FailInitialization) throw std::runtime_error("ledger unreadable");
    }
    RowListModel* Instances() override { return &m_rows; }
    bool HasOpenLedgerExposure(std::string_view, std::stop_token) override { return false; }
    bool HasUnclosedManualInterventionLeg(std::string_view, std::stop_token) override { return false; }
    void RefreshFromLedger(std::string_view, std::stop_token) override {}
    void Reset() override {}

    // The state is set before the signal is sent, since a listener reads the row when it hears of
    // the change. Tests that change a listed row's state after the model is built go through here,
    // because the model refills its list on that signal.
    void ChangeState(StrategyInstanceItem* row, StrategyInstanceState state) {
        row->SetState(state);
        emit ItemStateChanged(row->Id());
    }

    std::atomic<int> Initializations{0};
    // A plain flag is enough because tests change it only while no load is running.
    bool FailInitialization = false;

private:
    // This is the service's own list in its own order. The view model shows a separate, filtered
    // list that has to follow it.
    RowListModel m_rows;
};

// Records the id before it may throw, so a test can see that the call arrived even when it fails.
// The list has no lock, so it is read once the command has finished.
class ScriptedResume final : public Svc::IInstanceResumeCoordinator {
public:
    InstanceResumeOutcome Resume(std::string_view instanceId, std::stop_token) override {
        Calls.push_back(std::string(instanceId));
        if (Fail) throw std::runtime_error("broker query failed");
        return InstanceResumeOutcome::Reattached;
    }
    std::vector<std::string> Calls;
    bool Fail = false;
};

// Answers as if no leg were open and keeps the ids it was given, so a test can check that the
// guard was asked for exactly the right row.
class ScriptedEnd final : public Svc::IInstanceEndGuard {
public:
    GuardedEndOutcome End(std::string_view instanceId, std::stop_token) override {
        Calls.push_back(std::string(instanceId));
        return GuardedEndOutcome::EndedNoOpenLegs;
    }
    std::vector<std::string> Calls;
};

// The ledger's orders as a stop left them; every read fails while Broken is set.
class LeftOrders final : public Norv::Vorerev::State::Repositories::IOrdersRepository {
public:
    using OrderRecord = Norv::Vorerev::State::Repositories::OrderRecord;
    // Appends without looking for an order with the same id, which is all the tests need because
    // they fill the ledger through Leg.
    void Upsert(const OrderRecord& record, std::stop_token) override { Orders.push_back(record); }
    std::optional<OrderRecord> GetById(std::string_view, std::stop_token) override { return std::nullopt; }
    std::vector<OrderRecord> ListByExecutionSet(std::string_view id, std::stop_token) override {
        return Where([&](const OrderRecord& order) { return order.ExecutionSetId == id; });
    }
    std::vector<OrderRecord> ListByInstance(std::string_view id, std::stop_token) override {
        return Where([&](const OrderRecord& order) { return order.StrategyInstanceId == id; });
    }
    std::vector<OrderRecord> ListOpenByAccount(const Norv::Vorerev::Core::AccountId&, std::stop_token) override {
        return {};
    }
    // Writes one order of set ES-7 belonging to SI-1, with an id made from the role, such as
    // ORD-LegA. The optional refusal is the broker's message; leaving it out means that no reason
    // was recorded.
    void Leg(const char* role, const char* status, std::optional<std::string> refusal = std::nullopt) {
        OrderRecord order;
        order.Id = std::string("ORD-") + role;
        order.ExecutionSetId = "ES-7";
        order.StrategyInstanceId = "SI-1";
        order.Role = role;
        order.Status = status;
        order.FailureMessage = std::move(refusal);
        Orders.push_back(order);
    }
    std::vector<OrderRecord> Orders;
    // Atomic because a test sets it on its own thread while the orders may be read from a worker.
    std::atomic<bool> Broken{false};

private:
    // Both the lookup by set and the lookup by instance come through here, so one flag makes the
    // two of them fail alike. The throw comes before any filtering, so a broken ledger never looks
    // like one without matching orders.
    template<class Keep>
    std::vector<OrderRecord> Where(Keep keep) const {
        if (Broken) throw std::runtime_error("database disk image is malformed");
        std::vector<OrderRecord> found;
        for (const auto& order : Orders) {
            if (keep(order)) found.push_back(order);
        }
        return found;
    }
};

// Surrounds the view model with scripted parts, so that a test decides what the host holds, how a
// stop ends and whether a load fails. Rows are usually added first, then Make builds and loads the
// model; rows added later must reach it through the service's signals.
class StrategiesIndexTest : public ::testing::Test {
protected:
    StrategiesIndexTest() {
        // Expected texts are written in English in many tests, and the settings would otherwise
        // start in Simplified Chinese.
        m_settings.SetLanguage(AppLanguage::English);
        // Toast bodies are collected as plain text, so a test can check both the wording and that
        // nothing more was said. The callback holds this fixture, which is why the destructor
        // drops the subscription itself.
        m_toastSubscription = m_toasts->Messages().Subscribe(
            [this](const ToastMessage& message) { m_toastTexts.push_back(message.Body); });
    }
    // The model is disposed before the remaining worker jobs are finished, and the toast
    // subscription goes last, so a late message still finds a live receiver.
    ~StrategiesIndexTest() override {
        DisposeModel();
        Norv::Testing::Home::FinishOffThreadWork(m_ui.get());
        m_toastSubscription.Dispose();
    }

    // The values are matched to the Dependencies members by position, so a member added or moved
    // there must be followed here. The nulls at the end are inputs most tests do without; a test
    // that needs one sets it on the returned copy.
    StrategiesIndexViewModel::Dependencies Deps() const {
        return {m_session, m_service, m_resume, m_end, m_clock, m_ui, m_toasts, m_log, nullptr, nullptr, nullptr, nullptr, nullptr};
    }
    // As the tab shows it: its first load has answered.
    StrategiesIndexViewModel& Make() {
        // Builds the model and pumps the UI queue until its load has answered, because counts and
        // rows stay unread before that. A test about the unread state has to start from
        // MakeUnread.
        auto& vm = MakeUnread();
        auto load = Norv::Testing::Start(vm.InitializeAsync());
        EXPECT_TRUE(Norv::Testing::Home::PumpUntil(m_ui.get(), [&] { return load.Result->Done; }));
        // Forgets the load made here, so a test that counts loads sees just its own.
        m_service->Initializations = 0;
        return vm;
    }
    // Before its first load.
    StrategiesIndexViewModel& MakeUnread() {
        // Disposes the previous model first, which lets table tests call Make once per case. A
        // reference from an earlier call is dead after this.
        DisposeModel();
        m_model = std::make_unique<StrategiesIndexViewModel>(&m_settings, Deps());
        return *m_model;
    }
    // Does nothing without a model, so it can be called by a test and again by the destructor. The
    // wait completes the asynchronous disposal before the object is destroyed, and settling
    // afterwards runs what disposal left in the queue.
    void DisposeModel() {
        if (!m_model) return;
        QCoro::waitFor(m_model->DisposeAsync());
        m_model.reset();
        Norv::Testing::Home::Settle(m_ui.get());
    }

    // The row belongs to m_owner and not to the list, so a test may remove a row and append the
    // same pointer again. It is filled in completely before it is appended, because appending is
    // what makes a built model read it.
    StrategyInstanceItem* Add(const QString& id, StrategyInstanceState state,
                              std::shared_ptr<const Engine::HedgingConfig> config = nullptr) {
        auto* row = new StrategyInstanceItem(&m_owner);
        row->SetId(id);
        row->SetTypeCode(QStringLiteral("multi_account_hedge_arbitrage"));
        row->SetLabel(QStringLiteral("Gold pair"));
        row->SetSymbol(QStringLiteral("XAUUSD"));
        row->SetStartedAtUtc(T0);
        row->SetConfig(std::move(config));
        row->SetState(state);
        m_service->Instances()->Append(row);
        return row;
    }
    static std::shared_ptr<const Engine::HedgingConfig> Config() {
        return std::make_shared<const Engine::HedgingConfig>(Engine::Testing::SampleConfig());
    }

    // Waits for the command's task while pumping the queue, and works just as well for a command
    // that declines to act. An error escaping the task fails here, so a command that fails must
    // turn its exception into a message.
    void Run(CommandBase* command, const QVariant& parameter) {
        auto run = Norv::Testing::Start(static_cast<AsyncRelayCommand*>(command)->ExecuteAsync(parameter));
        ASSERT_TRUE(Norv::Testing::Home::PumpUntil(m_ui.get(), [&] { return run.Result->Done; }));
        ASSERT_FALSE(run.Result->Error);
    }
    // Runs what disposal queued, deletions included.
    void Reap() {
        Norv::Testing::Home::Settle(m_ui.get());
        // Objects released with deleteLater are destroyed only when their DeferredDelete event is
        // delivered, and ordinary event processing may hold that back outside an event loop.
        // Sending it by hand makes the QPointer checks reliable.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The list must hold StrategyInstanceItem rows, as the cast is unchecked. Comparing ids in
    // order checks membership and position together.
    static QStringList Ids(const RowListModel& list) {
        QStringList ids;
        for (QObject* row : list.Rows()) ids << static_cast<StrategyInstanceItem*>(row)->Id();
        return ids;
    }

    // Declared first and so destroyed last: the rows it owns outlive both the service's list and
    // the model that point to them.
    QObject m_owner;
    AppSettingsViewModel m_settings;
    std::shared_ptr<ManualTimeProvider> m_clock = std::make_shared<ManualTimeProvider>(T0);
    std::shared_ptr<ManualUiQueue> m_ui = std::make_shared<ManualUiQueue>();
    std::shared_ptr<ScriptedSession> m_session = std::make_shared<ScriptedSession>();
    std::shared_ptr<ListedInstances> m_service = std::make_shared<ListedInstances>();
    std::shared_ptr<ScriptedResume> m_resume = std::make_shared<ScriptedResume>();
    std::shared_ptr<ScriptedEnd> m_end = std::make_shared<ScriptedEnd>();
    std::shared_ptr<Norv::Testing::CapturingLogger> m_log = std::make_shared<Norv::Testing::CapturingLogger>("index");
    std::shared_ptr<ToastService> m_toasts = std::make_shared<ToastService>();
    Norv::Base::Subscription m_toastSubscription;
    std::vector<QString> m_toastTexts;
    // Declared last so that it would be destroyed before the parts it uses, even though the
    // destructor has normally emptied it already.
    std::unique_ptr<StrategiesIndexViewModel> m_model;
};

// ---- Construction and surface

TEST_F(StrategiesIndexTest, RefusesEachMissingInputByName) {
    // Name is the parameter name the exception must carry, so each case also checks that the error
    // points at the input that is really missing.
    struct Case {
        const char* Name;
        std::function<void(StrategiesIndexViewModel::Dependencies&)> Drop;
    };
    const std::vector<Case> cases{
        {"session", [](auto& d) { d.Session = nullptr; }},
        {"instances", [](auto& d) { d.Instances = nullptr; }},
        {"resumeCoordinator", [](auto& d) { d.ResumeCoordinator = nullptr; }},
        {"endGuard", [](auto& d) { d.EndGuard = nullptr; }},
        {"time", [](auto& d) { d.Time = nullptr; }},
        {"uiPost", [](auto& d) { d.UiPost = nullptr; }},
    };
    for (const Case& c : cases) {
        // Starts from a full set each time, so exactly one input is missing and a refusal cannot
        // come from an earlier case.
        auto deps = Deps();
        c.Drop(deps);
        try {
            StrategiesIndexViewModel vm(&m_settings, deps);
            ADD_FAILURE() << "accepted a missing " << c.Name;
        } catch (const Norv::Base::ArgumentNullException& error) {
            EXPECT_EQ(error.ParamName(), c.Name);
        }
    }
    // The settings are a constructor argument of their own and not part of Dependencies, so they
    // need a separate check with the other inputs complete.
    try {
        StrategiesIndexViewModel vm(nullptr, Deps());
        ADD_FAILURE() << "accepted missing settings";
    } catch (const Norv::Base::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "settings");
    }
    // Toasts and the logger may be left out.
    auto deps = Deps();
    deps.Toasts = nullptr;
    deps.Logger = nullptr;
    EXPECT_NO_THROW(StrategiesIndexViewModel(&m_settings, deps));
}

// Pins what markup may bind to: name, type, whether it can be written and whether it notifies. A
// renamed property or a lost notify signal would otherwise show up only when the QML runs.
// Commands are constant because the object stays the same and just its ability to run changes.
TEST_F(StrategiesIndexTest, BindableSurface) {
    auto& vm = Make();
    using E = Norv::Testing::PropertyExpectation;
    const auto ro = PropertyAccess::ReadOnly;
    const auto rw = PropertyAccess::ReadWrite;
    const auto n = PropertyNotify::Notify;
    const auto c = PropertyNotify::Constant;
    const QString cmd = QStringLiteral("Norv::Vorerev::App::CommandBase*");
    Norv::Testing::ExpectPropertySurface(
        vm, {E{"Settings", "Norv::Vorerev::App::AppSettingsViewModel*", ro, c},
             E{"IsWizardOpen", "bool", ro, n},
             E{"IsInstanceOpen", "bool", ro, n},
             E{"IsIndexVisible", "bool", ro, n},
             E{"Wizard", "Norv::Vorerev::App::ViewModels::Strategies::StrategyWizardViewModel*", rw, n},
             E{"ActiveInstance", "Norv::Vorerev::App::ViewModels::Strategies::StrategyInstanceViewModel*", rw, n},
             E{"IsAllSelected", "bool", ro, n},
             E{"IsHedgingSelected", "bool", ro, n},
             E{"IsWaitingSelected", "bool", ro, n},
             E{"IsEndedSelected", "bool", ro, n},
             E{"IsNeedsAttentionSelected", "bool", ro, n},
             E{"SetFilterCommand", cmd, ro, c},
             E{"CountAll", "QString", ro, n},
             E{"CountHedging", "QString", ro, n},
             E{"CountWaiting", "QString", ro, n},
             E{"CountEnded", "QString", ro, n},
             E{"CountNeedsAttention", "QString", ro, n},
             E{"RunningSummary", "QString", ro, n},
             E{"CatalogSummary", "QString", ro, n},
             E{"Instances", "Norv::Vorerev::App::RowListModel*", ro, c},
             E{"HasInstances", "bool", ro, n},
             E{"HasNoInstances", "bool", ro, n},
             E{"EmptyHint", "QString", ro, n},
             E{"RefreshCommand", cmd, ro, c},
             E{"OpenInstanceCommand", cmd, ro, c},
             E{"RestartInstanceCommand", cmd, ro, c},
             E{"PauseInstanceCommand", cmd, ro, c},
             E{"StopInstanceCommand", cmd, ro, c},
             E{"ResumeInstanceCommand", cmd, ro, c},
             E{"EndInstanceCommand", cmd, ro, c},
             E{"Catalog", "QVariantList", ro, n},
             E{"OpenWizardCommand", cmd, ro, c},
             E{"HasActiveStrategyInstance", "bool", ro, n},
             E{"StrategyCreationBlockedHint", "QString", ro, n}});
}

// Does the same for the types shown inside rows. A member listed as constant gives a binding no
// change signal, so it has to be set before the row is shown; the notifying ones may change while
// it is visible.
TEST_F(StrategiesIndexTest, RowTypesBindableSurfaces) {
    using E = Norv::Testing::PropertyExpectation;
    const auto ro = PropertyAccess::ReadOnly;
    const auto n = PropertyNotify::Notify;
    const auto c = PropertyNotify::Constant;
    // Members the owners set while building a row are constant to markup.
    StrategyInstanceItem row;
    Norv::Testing::ExpectPropertySurface(
        row, {E{"Id", "QString", ro, c},           E{"Label", "QString", ro, c},
              E{"SubLabel", "QString", ro, n},     E{"Symbol", "QString", ro, c},
              E{"BrokerLine", "QString", ro, c},   E{"HasBrokerLine", "bool", ro, c},
              E{"Accounts", "QList<QObject*>", ro, c}, E{"Runtime", "QString", ro, n},
              E{"IsPaused", "bool", ro, n},        E{"NeedsAttention", "bool", ro, n},
              E{"IsWaiting", "bool", ro, n},       E{"IsHedging", "bool", ro, n},
              E{"IsEnded", "bool", ro, n},         E{"IsActive", "bool", ro, n},
              E{"StateKind", "Norv::Vorerev::App::BadgeKind", ro, n},
              E{"StateText", "QString", ro, n},    E{"StrategyDisplayName", "QString", ro, n},
              E{"StartTimestamp", "QString", ro, n}, E{"FilledText", "QString", ro, n},
              E{"LegsCountText", "QString", ro, n}, E{"BasisText", "QString", ro, n},
              E{"PnlText", "QString", ro, n}});
    StrategyAccount chip;
    Norv::Testing::ExpectPropertySurface(
        chip, {E{"IsLegA", "bool", ro, c}, E{"IsLegB", "bool", ro, c}, E{"IsLegC", "bool", ro, c},
               E{"LegLabel", "QString", ro, c}, E{"AccountPrimaryDisplay", "QString", ro, c},
               E{"AccountSecondaryDisplay", "QString", ro, c}, E{"Initial", "QString", ro, c},
               E{"AccountPickerDisplay", "QString", ro, c}, E{"PlatformLabel", "QString", ro, c},
               E{"ColorBrush", "QString", ro, c}});
    Norv::Vorerev::App::ViewModels::Home::StrategyDescriptor descriptor;
    Norv::Testing::ExpectPropertySurface(descriptor, {E{"Id", "QString", PropertyAccess::ReadWrite, n}});
    // The catalogue entry is a value type: its members by name and type.
    const QMetaObject& meta = StrategyCatalogItem::staticMetaObject;
    const std::vector<std::pair<const char*, const char*>> catalog{
        {"Id", "QString"},          {"Name", "QString"},      {"Tagline", "QString"},
        {"Description", "QString"}, {"IconKey", "QString"},   {"Available", "bool"},
        {"IsDisabled", "bool"},     {"LegsText", "QString"},  {"MinAccountsText", "QString"}};
    // A value type has no notify signals to check, so each name is looked up in the meta object.
    // The index is asserted before it is used because an unknown name gives -1.
    for (const auto& [name, type] : catalog) {
        const int index = meta.indexOfProperty(name);
        ASSERT_GE(index, 0) << name;
        EXPECT_STREQ(meta.property(index).typeName(), type) << name;
    }
}

// Reads through the meta object as QML does, instead of through the C++ members, so an entry that
// compiles but is not exposed as a property is caught here.
TEST_F(StrategiesIndexTest, CatalogueEntriesReachQmlByTheirNames) {
    const auto catalog = StrategyCatalogDefaults::Build(m_settings);
    ASSERT_EQ(catalog.size(), 4u);
    const QVariant value = QVariant::fromValue(catalog[0]);
    const QMetaObject& meta = StrategyCatalogItem::staticMetaObject;
    // A gadget is not a QObject, so its properties are read from the raw value inside the
    // QVariant. The variant must stay alive while this is used.
    const auto read = [&](const char* name) {
        return meta.property(meta.indexOfProperty(name)).readOnGadget(value.constData());
    };
    EXPECT_EQ(read("Id").toString(), "hedging");
    EXPECT_EQ(read("IconKey").toString(), "Layers");
    EXPECT_EQ(read("Available").toBool(), true);
    EXPECT_EQ(read("IsDisabled").toBool(), false);
    // The text forms are derived from the numbers: two legs read as "2", just as IsDisabled is the
    // opposite of Available.
    EXPECT_EQ(read("LegsText").toString(), "2");
    EXPECT_EQ(read("MinAccountsText").toString(), "2");
    EXPECT_EQ(read("Horizon").toString(), "intra-tick");
    EXPECT_EQ(read("Name").toString(), m_settings.Translate("CatHedgingName"));
}

TEST_F(StrategiesIndexTest, CatalogueHoldsTheFourTypesAndFollowsTheLanguage) {
    struct Expected {
        const char* Id;
        const char* Icon;
        bool Available;
        int Legs;
        const char* Horizon;
        const char* Risk;
        int MinAccounts;
    };
    // The order matters as well as the content, since the entries are compared by index. Only
    // hedging is available, which is where "1 ready" out of "4 types" comes from in the summary.
    const std::vector<Expected> table{{"hedging", "Layers", true, 2, "intra-tick", "neutral", 2},
                                      {"cash-carry", "Pulse", false, 2, "session", "neutral", 2},
                                      {"trend-follow", "Lightning", false, 1, "swing", "directional", 1},
                                      {"grid", "Filter", false, 1, "session", "inventory", 1}};
    auto& vm = Make();
    // The size is asserted first, because the loop indexes the model's catalogue with the table's
    // length.
    ASSERT_EQ(vm.Catalog().size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const StrategyCatalogItem& item = vm.Catalog()[i];
        EXPECT_EQ(item.Id, table[i].Id);
        EXPECT_EQ(item.IconKey, table[i].Icon);
        EXPECT_EQ(item.Available, table[i].Available);
        EXPECT_EQ(item.Legs, table[i].Legs);
        EXPECT_EQ(item.Horizon, table[i].Horizon);
        EXPECT_EQ(item.RiskTier, table[i].Risk);
        EXPECT_EQ(item.MinAccounts, table[i].MinAccounts);
    }
    EXPECT_EQ(vm.CatalogSummary(), "4 types · 1 ready");
    const QString english = vm.Catalog()[0].Name;

    NotifyRecorder notices(&vm);
    // The change is announced at once, with no drain of the UI queue. The catalogue is rebuilt
    // with translated names, and each text built from translations must be announced a single
    // time.
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_NE(vm.Catalog()[0].Name, english);
    EXPECT_EQ(vm.Catalog()[0].Name, m_settings.Translate("CatHedgingName"));
    for (const char* name :
         {"Catalog", "RunningSummary", "CatalogSummary", "EmptyHint", "StrategyCreationBlockedHint"}) {
        EXPECT_EQ(notices.Count(QString::fromLatin1(name)), 1) << name;
    }
}

// ---- Counts, filter and lists

TEST_F(StrategiesIndexTest, EmptyServiceReadsZeroAndTheAllHint) {
    // The load has answered here, so zero is a real count and the list is known to be empty. An
    // unread list would show a dash and no hint.
    auto& vm = Make();
    EXPECT_EQ(vm.CountAll(), "0");
    EXPECT_TRUE(vm.HasNoInstances());
    EXPECT_FALSE(vm.HasInstances());
    EXPECT_EQ(vm.EmptyHint(), "No instances.");
    EXPECT_TRUE(vm.IsIndexVisible());
    EXPECT_FALSE(vm.HasActiveStrategyInstance());
}

TEST_F(StrategiesIndexTest, CountsCoverEveryRowWhateverTheFilter) {
    Add("SI-1", StrategyInstanceState::Hedging);
    Add("SI-2", StrategyInstanceState::Hedging);
    auto& vm = Make();
    // The filter matches neither row, so the visible list is empty while the counts still report
    // both. Counts come from the service's rows, not from what is shown.
    vm.SetFilter(StrategiesFilter::Waiting);
    EXPECT_EQ(vm.Instances()->Count(), 0);
    EXPECT_EQ(vm.EmptyHint(), m_settings.Translate("IxEmptyWaiting"));
    EXPECT_EQ(vm.CountAll(), "2");
    EXPECT_EQ(vm.CountHedging(), "2");
    EXPECT_EQ(vm.CountWaiting(), "0");

    // Added after the load, so the model must notice it through the service's list. The three rows
    // are two hedging and one ended, and ended rows do not count as active: "2 active · 3 total".
    Add("SI-3", StrategyInstanceState::Ended);
    EXPECT_EQ(vm.RunningSummary(), "2 active · 3 total");
    EXPECT_EQ(vm.CountEnded(), "1");

    // An instance that needs the user is counted under its own filter, never under none.
    Add("SI-4", StrategyInstanceState::NeedsAttention);
    EXPECT_EQ(vm.CountNeedsAttention(), "1");
    vm.SetFilter(StrategiesFilter::NeedsAttention);
    ASSERT_EQ(vm.Instances()->Count(), 1);
    EXPECT_EQ(static_cast<StrategyInstanceItem*>(vm.Instances()->At(0))->Id(), QStringLiteral("SI-4"));
}

// The parameter is matched with its exact spelling: "hedging" selects that filter, but "Hedging"
// and an empty string fall back to All and do not fail. After each step exactly one of the five
// selection flags may be set, and the empty hint has to match the filter.
TEST_F(StrategiesIndexTest, FilterParametersSelectTheirFilterAndHint) {
    struct Case {
        const char* Parameter;
        StrategiesFilter Filter;
        const char* HintKey;
    };
    auto& vm = Make();
    for (const Case& c : std::vector<Case>{{"hedging", StrategiesFilter::Hedging, "IxEmptyHedging"},
                                           {"waiting", StrategiesFilter::Waiting, "IxEmptyWaiting"},
                                           {"ended", StrategiesFilter::Ended, "IxEmptyEnded"},
                                           {"needsAttention", StrategiesFilter::NeedsAttention, "IxEmptyNeedsAttention"},
                                           {"all", StrategiesFilter::All, "IxEmptyAll"},
                                           {"Hedging", StrategiesFilter::All, "IxEmptyAll"},
                                           {"", StrategiesFilter::All, "IxEmptyAll"}}) {
        vm.SetFilterCommand()->Execute(QString::fromLatin1(c.Parameter));
        EXPECT_EQ(vm.Filter(), c.Filter) << c.Parameter;
        EXPECT_EQ(vm.EmptyHint(), m_settings.Translate(QString::fromLatin1(c.HintKey))) << c.Parameter;
        EXPECT_EQ(vm.IsAllSelected(), c.Filter == StrategiesFilter::All);
        EXPECT_EQ(vm.IsHedgingSelected(), c.Filter == StrategiesFilter::Hedging);
        EXPECT_EQ(vm.IsWaitingSelected(), c.Filter == StrategiesFilter::Waiting);
        EXPECT_EQ(vm.IsEndedSelected(), c.Filter == StrategiesFilter::Ended);
        EXPECT_EQ(vm.IsNeedsAttentionSelected(), c.Filter == StrategiesFilter::NeedsAttention);
    }
}

TEST_F(StrategiesIndexTest, AFilterChangeAnnouncesTheFlagsThenTheListState) {
    Add("SI-1", StrategyInstanceState::Hedging);
    auto& vm = Make();
    NotifyRecorder notices(&vm);
    vm.SetFilter(StrategiesFilter::Waiting);
    // The flags come first and the list state after them. The counts are missing from the list
    // because a filter does not alter them.
    EXPECT_EQ(notices.Names(), (QStringList{"IsAllSelected", "IsHedgingSelected", "IsWaitingSelected",
                                            "IsEndedSelected", "IsNeedsAttentionSelected", "HasInstances",
                                            "HasNoInstances", "EmptyHint"}));
    notices.Clear();
    // Choosing the filter already in force must be silent, or bound views would refresh for
    // nothing.
    vm.SetFilter(StrategiesFilter::Waiting);
    EXPECT_TRUE(notices.Names().isEmpty());
}

TEST_F(StrategiesIndexTest, RefillsKeepRowsInPlaceAndFollowTheServiceOrder) {
    auto* a = Add("SI-1", StrategyInstanceState::Waiting);
    auto* b = Add("SI-2", StrategyInstanceState::Hedging);
    auto* c = Add("SI-3", StrategyInstanceState::Waiting);
    auto& vm = Make();
    vm.SetFilter(StrategiesFilter::Waiting);
    EXPECT_EQ(Ids(*vm.Instances()), (QStringList{"SI-1", "SI-3"}));

    // A kept row is never removed and re-inserted; no reset ever happens.
    QSignalSpy resets(vm.Instances(), &QAbstractItemModel::modelReset);
    QSignalSpy removals(vm.Instances(), &QAbstractItemModel::rowsRemoved);
    // SI-2 now matches the filter and has to appear between SI-1 and SI-3, where the service holds
    // it, and not at the end.
    m_service->ChangeState(b, StrategyInstanceState::Waiting);
    EXPECT_EQ(Ids(*vm.Instances()), (QStringList{"SI-1", "SI-2", "SI-3"}));
    EXPECT_EQ(removals.count(), 0);
    // An ended row no longer matches, so exactly one removal is expected; more would mean that the
    // remaining rows were taken out and put back.
    m_service->ChangeState(a, StrategyInstanceState::Ended);
    EXPECT_EQ(Ids(*vm.Instances()), (QStringList{"SI-2", "SI-3"}));
    EXPECT_EQ(removals.count(), 1);
    m_service->Instances()->Remove(c);
    EXPECT_EQ(Ids(*vm.Instances()), (QStringList{"SI-2"}));
    // The service re-ordered its rows: the list follows by moving only the row out of place.
    auto* d = Add("SI-4", StrategyInstanceState::Waiting);
    // Before this the list reads SI-2, SI-4. Taking SI-2 out and appending it again puts it last
    // in the service, so the visible order must become SI-4, SI-2.
    m_service->Instances()->Remove(b);
    m_service->Instances()->Append(b);
    EXPECT_EQ(Ids(*vm.Instances()), (QStringList{"SI-4", "SI-2"}));
    EXPECT_EQ(vm.Instances()->At(0), d);
    // A reset would make a view drop its scroll position and rebuild its delegates, so the count
    // must still be zero after all the changes above.
    EXPECT_EQ(resets.count(), 0);
}

// A row that has not ended makes the tab active by itself. With nothing but ended rows the host
// decides: running SI-9, which no row has, counts as active, while running SI-0, whose row has
// already ended, does not.
TEST_F(StrategiesIndexTest, ActiveFlagReadsTheRowsFirstThenTheHost) {
    struct Case {
        const char* Name;
        std::vector<StrategyInstanceState> States;
        std::optional<std::string> Hosted;
        bool Active;
    };
    const std::vector<Case> cases{
        {"all ended, host runs an unlisted instance", {StrategyInstanceState::Ended}, "SI-9", true},
        {"all ended, host runs a listed instance", {StrategyInstanceState::Ended}, "SI-0", false},
        {"all ended, host idle", {StrategyInstanceState::Ended}, std::nullopt, false},
        {"a waiting row", {StrategyInstanceState::Ended, StrategyInstanceState::Waiting}, std::nullopt, true},
        {"needs attention counts", {StrategyInstanceState::NeedsAttention}, std::nullopt, true},
        {"no rows, host idle", {}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        m_service->Instances()->Clear();
        // Ids are made from the position, so the first state in a case always belongs to SI-0, the
        // id one of the cases gives the host.
        for (std::size_t i = 0; i < c.States.size(); ++i) Add(QStringLiteral("SI-%1").arg(i), c.States[i]);
        m_session->Host->Hold(c.Hosted, Status::WaitingEntry);
        auto& vm = Make();
        EXPECT_EQ(vm.HasActiveStrategyInstance(), c.Active) << c.Name;
        // The wizard is blocked exactly when something is active, so the same table covers both
        // answers.
        EXPECT_EQ(vm.CanOpenWizard(QStringLiteral("hedging")), !c.Active) << c.Name;
    }
}

TEST_F(StrategiesIndexTest, OpenWizardNeedsAnAvailableEntryAndNoActiveInstance) {
    auto& vm = Make();
    // Three ways to be refused: no id, an entry that exists but is not available, and an id the
    // catalogue does not hold.
    EXPECT_FALSE(vm.CanOpenWizard(QString()));
    EXPECT_FALSE(vm.CanOpenWizard(QStringLiteral("grid")));
    EXPECT_FALSE(vm.CanOpenWizard(QStringLiteral("nope")));
    ASSERT_TRUE(vm.CanOpenWizard(QStringLiteral("hedging")));

    QSignalSpy canChange(vm.OpenWizardCommand(), &CommandBase::CanExecuteChanged);
    auto* row = Add("SI-1", StrategyInstanceState::Waiting);
    // At least one signal is enough, because one added row may lead to more than one re-check;
    // what matters is that buttons are told to ask again.
    EXPECT_GE(canChange.count(), 1);
    EXPECT_FALSE(vm.OpenWizardCommand()->CanExecute(QStringLiteral("hedging")));
    // Ending the only active row must free the wizard again without a reload.
    m_service->ChangeState(row, StrategyInstanceState::Ended);
    EXPECT_TRUE(vm.OpenWizardCommand()->CanExecute(QStringLiteral("hedging")));

    NotifyRecorder notices(&vm);
    vm.OpenWizardCommand()->Execute(QStringLiteral("hedging"));
    ASSERT_NE(vm.Wizard(), nullptr);
    EXPECT_EQ(vm.Wizard()->Catalog().Id, "hedging");
    EXPECT_TRUE(vm.IsWizardOpen());
    EXPECT_FALSE(vm.IsIndexVisible());
    // The wizard itself is announced before the flags derived from it, so a view that reacts to
    // IsWizardOpen already finds the object.
    EXPECT_EQ(notices.Names(), (QStringList{"Wizard", "IsWizardOpen", "IsIndexVisible"}));
}

// ---- Instance commands

TEST_F(StrategiesIndexTest, CommandTableByRowAndHost) {
    // Detailed goes to the row and, when Hosted is set, to the host as well, so the two agree. The
    // remaining flags are put on the row as they stand.
    struct Case {
        const char* Name;
        StrategyInstanceState State;
        Status Detailed;
        bool Hosted;
        bool ManualIntervention;
        bool CanResume;
        bool WithConfig;
        bool OtherActive;
        // open, restart, pause, stop, resume, end
        std::array<bool, 6> Can;
        // Kept last with a default, so that cases which do not mention it describe a row that is
        // not parked.
        bool Parked = false;
    };
    using S = StrategyInstanceState;
    const std::vector<Case> cases{
        {"hosted waiting", S::Waiting, Status::WaitingEntry, true, false, false, false, false,
         {true, false, true, true, false, false}},
        {"hosted hedging", S::Hedging, Status::Hedging, true, false, false, false, false,
         {true, false, true, true, false, false}},
        {"hosted cooldown", S::Waiting, Status::Cooldown, true, false, false, false, false,
         {true, false, true, true, false, false}},
        {"hosted paused", S::Waiting, Status::Paused, true, false, false, false, false,
         {true, false, true, true, false, false}},
        {"hosted opening", S::Hedging, Status::Opening, true, false, false, false, false,
         {true, false, false, true, false, false}},
        {"hosted stopping", S::Waiting, Status::Stopping, true, false, false, false, false,
         {true, false, false, false, false, false}},
        {"hosted, manual intervention", S::NeedsAttention, Status::Hedging, true, true, false, false, false,
         {true, false, true, false, false, true}},
        {"parked, resumable", S::Waiting, Status::Paused, false, false, true, false, false,
         {true, false, false, false, true, false}},
        {"parked, manual intervention", S::NeedsAttention, Status::Paused, false, true, false, false, false,
         {true, false, false, false, false, true}},
        {"ended with a configuration", S::Ended, Status::Finished, false, false, false, true, false,
         {true, true, false, false, false, false}},
        {"ended without a configuration", S::Ended, Status::Finished, false, false, false, false, false,
         {true, false, false, false, false, false}},
        {"ended with a configuration, another active", S::Ended, Status::Finished, false, false, false, true, true,
         {true, false, false, false, false, false}},
        {"ended, manual intervention", S::Ended, Status::Finished, false, true, false, false, false,
         {true, false, false, false, false, false}},
        // Open legs no engine drives: End whether or not the resume gate would take it over.
        {"parked open legs, resumable", S::NeedsAttention, Status::Hedging, false, false, true, true, false,
         {true, false, false, false, true, true}, true},
        {"parked open legs, legs offline or locked", S::NeedsAttention, Status::Paused, false, false, false, true,
         false, {true, false, false, false, false, true}, true},
        {"parked row the host took over meanwhile", S::NeedsAttention, Status::Hedging, true, false, false, true, false,
         {true, false, true, true, false, false}, true},
    };
    // Each case starts with an empty service list and a new model. The last case shows that the
    // host outweighs the parked mark: a row it holds is paused or stopped there, not ended through
    // the guard.
    for (const Case& c : cases) {
        m_service->Instances()->Clear();
        auto* row = Add("SI-1", c.State, c.WithConfig ? Config() : nullptr);
        row->SetDetailedStatus(c.Detailed);
        row->SetIsRuntimeManualIntervention(c.ManualIntervention);
        row->SetCanResume(c.CanResume);
        row->SetIsParked(c.Parked);
        // A second active row forbids restarting the ended one, since a single instance may run at
        // a time.
        if (c.OtherActive) Add("SI-2", StrategyInstanceState::Waiting);
        m_session->Host->Hold(c.Hosted ? std::optional<std::string>("SI-1") : std::nullopt, c.Detailed);
        auto& vm = Make();
        const QVariant id(QStringLiteral("SI-1"));
        const std::array<CommandBase*, 6> commands{vm.OpenInstanceCommand(),  vm.RestartInstanceCommand(),
                                                   vm.PauseInstanceCommand(), vm.StopInstanceCommand(),
                                                   vm.ResumeInstanceCommand(), vm.EndInstanceCommand()};
        for (std::size_t i = 0; i < commands.size(); ++i) {
            // The failure message gives the index of the command, which follows the order used in
            // the table: open, restart, pause, stop, resume, end.
            EXPECT_EQ(commands[i]->CanExecute(id), c.Can[i]) << c.Name << " command " << i;
            // No command runs for an id that no row has.
            EXPECT_FALSE(commands[i]->CanExecute(QStringLiteral("SI-404"))) << c.Name << " command " << i;
        }
    }
}

TEST_F(StrategiesIndexTest, PauseTogglesTheHostAndStopAsksTheSession) {
    auto* row = Add("SI-1", StrategyInstanceState::Waiting);
    row->SetDetailedStatus(Status::WaitingEntry);
    m_session->Host->Hold("SI-1", Status::WaitingEntry);
    auto& vm = Make();
    Run(vm.PauseInstanceCommand(), QStringLiteral("SI-1"));
    EXPECT_EQ(m_session->Host->Pauses, 1);
    // The test moves the scripted host to Paused itself. The same command must then ask for a
    // resume, which shows that it goes by the host's status and not by how often it was pressed.
    m_session->Host->Hold("SI-1", Status::Paused);
    Run(vm.PauseInstanceCommand(), QStringLiteral("SI-1"));
    EXPECT_EQ(m_session->Host->Resumes, 1);
    m_session->Host->Hold("SI-1", Status::WaitingEntry);
    Run(vm.StopInstanceCommand(), QStringLiteral("SI-1"));
    // Stopping goes through the session, so the host's own stop must not be called directly as
    // well.
    EXPECT_EQ(m_session->StopCalls, 1);
    EXPECT_EQ(m_session->Host->Stops, 0);
}

TEST_F(StrategiesIndexTest, AStopThatLeavesALegOpenTellsTheUserTheInstanceNeedsThem) {
    auto* row = Add("SI-1", StrategyInstanceState::Hedging);
    row->SetDetailedStatus(Status::Hedging);
    m_session->Host->Hold("SI-1", Status::Hedging);
    // The session reports that the stop finished but a leg remains with the user. That is not an
    // error, so the task ends normally and the user learns of it from a toast.
    m_session->StopAnswer = Engine::StopOutcome::LeftToUser;
    auto& vm = Make();
    Run(vm.StopInstanceCommand(), QStringLiteral("SI-1"));
    EXPECT_EQ(m_session->StopCalls, 1);
    // Comparing the whole list also proves that there was just one message. No orders ledger is
    // passed in here, so the general wording is used.
    EXPECT_EQ(m_toastTexts, (std::vector<QString>{QStringLiteral(
                                "Stopped, but a leg could not be closed and is still open at its broker. The instance "
                                "needs your attention: close the leg from its row, or in the broker terminal.")}));
}

// Home's console, the list and the instance screen tell a stop that left a leg alike: the set
// whose close the broker refused with the broker's words, else that a leg is still open, also
// when the ledger cannot say which.
TEST_F(StrategiesIndexTest, AStopFromHomeOrTheListNamesTheSetWhoseCloseTheBrokerRefused) {
    const QString leftOpen = QStringLiteral(
        "Stopped, but a leg could not be closed and is still open at its broker. The instance needs your attention: "
        "close the leg from its row, or in the broker terminal.");
    // Ledger fills the orders for the case, Answer is what the session says about the stop, and an
    // empty Told means that neither screen may show a message.
    struct Case {
        const char* Name;
        std::function<void(LeftOrders&)> Ledger;
        Engine::StopOutcome Answer;
        std::vector<QString> Told;
    };
    const std::vector<Case> cases{
        {"a refused close",
         [](LeftOrders& orders) {
             // The message is put together from this order: the set id ES-7, the role LegA shown
             // as "leg A", and the broker's own words. Leg B is open too but carries no refusal,
             // so it is not mentioned.
             orders.Leg("LegA", "CloseFailed", "Market is closed");
             orders.Leg("LegB", "Opened");
         },
         Engine::StopOutcome::LeftToUser,
         {QStringLiteral("Close failed — set ES-7 needs attention: leg A: Market is closed")}},
        {"a leg left open without a refusal", [](LeftOrders& orders) { orders.Leg("LegA", "Opened"); },
         Engine::StopOutcome::LeftToUser, {leftOpen}},
        {"an unreadable ledger",
         [](LeftOrders& orders) {
             // The refusal is stored, yet it cannot be read. Failing to look it up must not hide
             // the open leg, so the user gets the general text instead.
             orders.Leg("LegA", "CloseFailed", "Market is closed");
             orders.Broken = true;
         },
         Engine::StopOutcome::LeftToUser, {leftOpen}},
        {"an ended stop", [](LeftOrders& orders) { orders.Leg("LegA", "Closed"); }, Engine::StopOutcome::Ended, {}},
    };
    auto* row = Add("SI-1", StrategyInstanceState::Hedging);
    row->SetDetailedStatus(Status::Hedging);
    for (const auto& c : cases) {
        auto orders = std::make_shared<LeftOrders>();
        c.Ledger(*orders);
        auto deps = Deps();
        deps.Orders = orders;
        // The model is built by hand because it needs this case's ledger, and the old one has to
        // be disposed before it is replaced. Its first load is not run, so a stop has to work
        // without it.
        DisposeModel();
        m_model = std::make_unique<StrategiesIndexViewModel>(&m_settings, deps);
        auto& list = *m_model;
        Norv::Vorerev::App::ViewModels::Home::VorerevTerminalViewModel home(
            m_session, &m_settings, []() -> Norv::Vorerev::App::ViewModels::Home::AccountFormDialogViewModel* {
                return nullptr;
            },
            m_clock, nullptr, nullptr, m_service, nullptr, nullptr, m_ui);
        // Home borrows the list's teller, so both screens word the outcome through the same code
        // and the same ledger.
        home.SetStopTeller(list.StopTeller());
        m_session->StopAnswer = c.Answer;
        m_session->Host->Hold("SI-1", Status::Hedging);

        m_toastTexts.clear();
        Run(list.StopInstanceCommand(), QStringLiteral("SI-1"));
        EXPECT_EQ(m_toastTexts, c.Told) << c.Name << " (list)";
        // Cleared between the two stops, so a message from the list cannot pass for one from Home.
        m_toastTexts.clear();
        Run(home.StopStrategyCommand(), QStringLiteral("SI-1"));
        EXPECT_EQ(m_toastTexts, c.Told) << c.Name << " (Home)";
        // Home uses the list's teller, so it is disposed and its queue settled before the next
        // case replaces the list.
        QCoro::waitFor(home.DisposeAsync());
        Norv::Testing::Home::Settle(m_ui.get());
    }
}

TEST_F(StrategiesIndexTest, ACommandForAnotherRowReachesNothing) {
    Add("SI-1", StrategyInstanceState::Waiting);
    auto* other = Add("SI-2", StrategyInstanceState::Waiting);
    // SI-2 is marked so that resume and end are allowed for it, while the host holds SI-1. Pause
    // and stop must therefore refuse it because of the host and not for want of a usable row.
    other->SetCanResume(true);
    other->SetIsRuntimeManualIntervention(true);
    m_session->Host->Hold("SI-1", Status::WaitingEntry);
    auto& vm = Make();
    for (CommandBase* command : {vm.PauseInstanceCommand(), vm.StopInstanceCommand()}) {
        Run(command, QStringLiteral("SI-2"));
    }
    // The two counters are added because the pause command may call either; neither may have
    // moved.
    EXPECT_EQ(m_session->Host->Pauses + m_session->Host->Resumes, 0);
    EXPECT_EQ(m_session->StopCalls, 0);
    // The host moved on while the call waited for a worker: the hosted id is checked again there.
    m_session->Host->HoldOffUiThread("SI-9");
    Run(vm.PauseInstanceCommand(), QStringLiteral("SI-1"));
    Run(vm.StopInstanceCommand(), QStringLiteral("SI-1"));
    EXPECT_EQ(m_session->Host->Pauses, 0);
    EXPECT_EQ(m_session->StopCalls, 0);
    // Resume and end go to the coordinator and the guard with exactly the row's id.
    Run(vm.ResumeInstanceCommand(), QStringLiteral("SI-2"));
    Run(vm.EndInstanceCommand(), QStringLiteral("SI-2"));
    EXPECT_EQ(m_resume->Calls, (std::vector<std::string>{"SI-2"}));
    EXPECT_EQ(m_end->Calls, (std::vector<std::string>{"SI-2"}));
    // SI-1 was not marked as resumable, so the coordinator must not hear of it and still has the
    // single call for SI-2.
    Run(vm.ResumeInstanceCommand(), QStringLiteral("SI-1"));
    EXPECT_EQ(m_resume->Calls.size(), 1u);
}

TEST_F(StrategiesIndexTest, ARunningCommandRefusesASecondPress) {
    auto* row = Add("SI-1", StrategyInstanceState::Waiting);
    row->SetCanResume(true);
    auto& vm = Make();
    auto* resume = static_cast<AsyncRelayCommand*>(vm.ResumeInstanceCommand());
    // Started but not pumped, so the command is still in flight for the checks that follow.
    auto first = Norv::Testing::Start(resume->ExecuteAsync(QStringLiteral("SI-1")));
    EXPECT_TRUE(resume->IsRunning());
    EXPECT_FALSE(resume->CanExecute(QStringLiteral("SI-1")));
    // Pressed again while running. One recorded call at the end shows that the press was dropped,
    // not queued for later.
    resume->Execute(QStringLiteral("SI-1"));
    ASSERT_TRUE(Norv::Testing::Home::PumpUntil(m_ui.get(), [&] { return first.Result->Done; }));
    EXPECT_EQ(m_resume->Calls.size(), 1u);
}

TEST_F(StrategiesIndexTest, AFailedCommandIsLoggedAndShownAsAnError) {
    auto* row = Add("SI-1", StrategyInstanceState::Waiting);
    row->SetCanResume(true);
    m_resume->Fail = true;
    auto& vm = Make();
    // Run requires a task without an error, so this also proves that the command catches the
    // coordinator's exception. The exception's text is appended to the toast, and the log gets an
    // entry.
    Run(vm.ResumeInstanceCommand(), QStringLiteral("SI-1"));
    ASSERT_EQ(m_toastTexts.size(), 1u);
    EXPECT_EQ(m_toastTexts[0], "Strategy action failed: broker query failed");
    EXPECT_FALSE(m_log->Entries().empty());
}

TEST_F(StrategiesIndexTest, InitializeLoadsTheServiceOffTheUiThread) {
    // Starts from an unloaded model so that the one counted load is the one made here.
    auto& vm = MakeUnread();
    auto run = Norv::Testing::Start(vm.InitializeAsync());
    ASSERT_TRUE(Norv::Testing::Home::PumpUntil(m_ui.get(), [&] { return run.Result->Done; }));
    EXPECT_EQ(m_service->Initializations, 1);

    m_service->FailInitialization = true;
    auto failed = Norv::Testing::Start(vm.InitializeAsync());
    ASSERT_TRUE(Norv::Testing::Home::PumpUntil(m_ui.get(), [&] { return failed.Result->Done; }));
    // A failed load ends its task normally and reports through a toast, so whoever shows the tab
    // need not handle an exception.
    EXPECT_FALSE(failed.Result->Error);
    EXPECT_EQ(m_toastTexts.size(), 1u);
}

// Before its first load answers, the list is not read: the service may hold rows another screen
// asked for, but nothing is counted or listed from them, and the list is not empty either.
TEST_F(StrategiesIndexTest, TheListIsNotReadUntilItsFirstLoadAnswers) {
    Add("SI-1", StrategyInstanceState::Hedging);
    Add("SI-2", StrategyInstanceState::Ended);
    auto& vm = MakeUnread();
    const QString notRead = QStringLiteral("\u2014");
    // Used twice, before and after a refresh, to show that the unread state holds. Counts read as
    // a dash instead of zero, and neither HasInstances nor HasNoInstances is true, because nothing
    // is known yet.
    const auto expectNotRead = [&] {
        EXPECT_EQ(vm.InstancesReadState(), Norv::Vorerev::App::LedgerReadState::Reading);
        for (const QString& count : {vm.CountAll(), vm.CountHedging(), vm.CountWaiting(), vm.CountEnded()}) {
            EXPECT_EQ(count, notRead);
        }
        EXPECT_EQ(vm.RunningSummary(), notRead + " active \u00b7 " + notRead + " total");
        EXPECT_EQ(vm.Instances()->Count(), 0);
        EXPECT_FALSE(vm.HasInstances());
        EXPECT_FALSE(vm.HasNoInstances());
        EXPECT_FALSE(vm.LedgerReadFailed());
    };
    expectNotRead();
    // A row the service lists before the load answers is not shown either.
    Add("SI-3", StrategyInstanceState::Waiting);
    // Asks the model directly to recompute from the service. It must still refuse, or rows would
    // appear before the load has confirmed them.
    vm.RefreshDerivedFromSource();
    expectNotRead();

    NotifyRecorder changes(&vm);
    auto load = Norv::Testing::Start(vm.InitializeAsync());
    ASSERT_TRUE(Norv::Testing::Home::PumpUntil(m_ui.get(), [&] { return load.Result->Done; }));
    EXPECT_EQ(vm.InstancesReadState(), Norv::Vorerev::App::LedgerReadState::Read);
    EXPECT_GT(changes.Count("HasInstances"), 0);
    EXPECT_GT(changes.Count("CountAll"), 0);
    EXPECT_EQ(vm.CountAll(), "3");
    EXPECT_EQ(vm.CountWaiting(), "1");
    // Of the three rows one is hedging, one ended and one waiting, so two are active. SI-3, added
    // before the load, is now included.
    EXPECT_EQ(vm.RunningSummary(), "2 active \u00b7 3 total");
    EXPECT_EQ(vm.Instances()->Count(), 3);
    EXPECT_TRUE(vm.HasInstances());
}

// A load that fails (as a damaged ledger fails) is not an empty list: the list says so, its
// counts read "—", and Retry loads again and shows the rows.
TEST_F(StrategiesIndexTest, AFailedLoadIsShownAsFailedWithNothingCountedAndRetryLoadsAgain) {
    Add("SI-1", StrategyInstanceState::Hedging);
    Add("SI-2", StrategyInstanceState::Ended);
    auto& vm = Make();
    ASSERT_EQ(vm.CountAll(), "2");
    // The model has been read successfully by now, so the failure must also take back rows and
    // counts that were already shown.
    m_service->FailInitialization = true;
    NotifyRecorder changes(&vm);
    auto failed = Norv::Testing::Start(vm.InitializeAsync());
    ASSERT_TRUE(Norv::Testing::Home::PumpUntil(m_ui.get(), [&] { return failed.Result->Done; }));
    EXPECT_TRUE(vm.LedgerReadFailed());
    EXPECT_EQ(changes.Count("LedgerReadFailed"), 1);
    EXPECT_GT(changes.Count("CountAll"), 0);
    const QString notRead = QStringLiteral("\u2014");
    for (const QString& count : {vm.CountAll(), vm.CountHedging(), vm.CountWaiting(), vm.CountEnded()}) {
        EXPECT_EQ(count, notRead);
    }
    EXPECT_EQ(vm.RunningSummary(), notRead + " active \u00b7 " + notRead + " total");
    EXPECT_EQ(vm.Instances()->Count(), 0) << "the rows shown may not be what the ledger holds";
    EXPECT_FALSE(vm.HasInstances());
    EXPECT_FALSE(vm.HasNoInstances()) << "nor is the list empty";
    // Changing the filter refills the list, which is another way rows could slip back in while the
    // ledger is unread.
    vm.SetFilter(StrategiesFilter::Hedging);
    EXPECT_EQ(vm.Instances()->Count(), 0) << "a filter change shows nothing either";
    vm.SetFilter(StrategiesFilter::All);

    m_service->FailInitialization = false;
    ASSERT_TRUE(vm.RetryLedgerReadCommand()->CanExecute(QVariant()));
    vm.RetryLedgerReadCommand()->Execute(QVariant());
    // Execute hands back no task to wait for, so the test watches the failed flag. It clears once
    // the second load has answered.
    ASSERT_TRUE(Norv::Testing::Home::PumpUntil(m_ui.get(), [&] { return !vm.LedgerReadFailed(); }));
    EXPECT_EQ(m_service->Initializations, 2) << "Retry loads again";  // the failed load and Retry's
    EXPECT_EQ(vm.CountAll(), "2");
    EXPECT_EQ(vm.CountEnded(), "1");
    EXPECT_EQ(vm.RunningSummary(), "1 active \u00b7 2 total");
    EXPECT_EQ(vm.Instances()->Count(), 2);
    EXPECT_TRUE(vm.HasInstances());
}

// ---- Hosting

TEST_F(StrategiesIndexTest, ReplacedAndClosedChildrenAreDisposed) {
    Add("SI-1", StrategyInstanceState::Ended, Config());
    Add("SI-2", StrategyInstanceState::Ended);
    auto& vm = Make();

    // QPointer turns null when its object is deleted, so it shows whether a replaced child was
    // really destroyed. Reap has to run first, because deletion is deferred.
    vm.OpenInstance(QStringLiteral("SI-1"));
    QPointer<StrategyInstanceViewModel> first = vm.ActiveInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(vm.IsInstanceOpen());
    vm.OpenInstance(QStringLiteral("SI-2"));
    Reap();
    EXPECT_EQ(first, nullptr) << "the replaced instance view model was not disposed";
    // Back closes the detail and disposes it.
    QPointer<StrategyInstanceViewModel> second = vm.ActiveInstance();
    // Back is the child's own command, yet it must make the tab let go of the child. Deleting it
    // later, and not at once, lets the command finish on a live object.
    second->BackCommand()->Execute();
    Reap();
    EXPECT_FALSE(vm.IsInstanceOpen());
    EXPECT_EQ(vm.ActiveInstance(), nullptr);
    EXPECT_EQ(second, nullptr);
    // An unknown id opens nothing.
    vm.OpenInstance(QStringLiteral("SI-404"));
    EXPECT_FALSE(vm.IsInstanceOpen());

    vm.OpenWizardCommand()->Execute(QStringLiteral("hedging"));
    QPointer<StrategyWizardViewModel> wizard = vm.Wizard();
    // A second press replaces the open wizard with a new one. This is allowed because both rows
    // have ended and nothing is active.
    vm.OpenWizardCommand()->Execute(QStringLiteral("hedging"));
    Reap();
    EXPECT_EQ(wizard, nullptr) << "the replaced wizard was not disposed";
    QPointer<StrategyWizardViewModel> current = vm.Wizard();
    current->CancelCommand()->Execute();
    Reap();
    EXPECT_FALSE(vm.IsWizardOpen());
    EXPECT_TRUE(vm.IsIndexVisible());
    EXPECT_EQ(current, nullptr);

    // Both open: disposing the tab disposes both.
    vm.OpenWizardCommand()->Execute(QStringLiteral("hedging"));
    vm.OpenInstance(QStringLiteral("SI-1"));
    QPointer<StrategyWizardViewModel> lastWizard = vm.Wizard();
    QPointer<StrategyInstanceViewModel> lastInstance = vm.ActiveInstance();
    // The reference vm is dead after this call, so just the guarded pointers taken before it are
    // read.
    DisposeModel();
    Reap();
    EXPECT_EQ(lastWizard, nullptr);
    EXPECT_EQ(lastInstance, nullptr);
}

TEST_F(StrategiesIndexTest, RestartClosesTheInstanceAndOpensAWizardWithTheStoredConfiguration) {
    Add("SI-1", StrategyInstanceState::Ended, Config());
    auto& vm = Make();
    vm.OpenInstance(QStringLiteral("SI-1"));
    ASSERT_TRUE(vm.IsInstanceOpen());
    // The detail closes and the wizard opens in a single step. The stored configuration names
    // accounts this session does not have, so the wizard must open anyway and say which legs need
    // a new account.
    vm.RestartInstanceCommand()->Execute(QStringLiteral("SI-1"));
    EXPECT_FALSE(vm.IsInstanceOpen());
    ASSERT_TRUE(vm.IsWizardOpen());
    StrategyWizardViewModel* wizard = vm.Wizard();
    ASSERT_NE(wizard, nullptr);
    // The sample's accounts are bound nowhere in this session.
    EXPECT_EQ(wizard->ErrorMessage(), "Previous accounts (Leg A, B) are no longer connected. Pick replacements "
                                      "before re-arming.");
    // A leg whose account is gone stays empty, symbol and all.
    EXPECT_TRUE(wizard->LegA()->Symbol().isEmpty());
    EXPECT_EQ(wizard->LegA()->Account(), nullptr);
}

// The detail view has its own restart command, which must not get round the tab's rule: SI-1 has a
// configuration and has ended, but SI-2 is still waiting, so the detail stays open and no wizard
// appears.
TEST_F(StrategiesIndexTest, TheInstanceDetailsRestartGoesThroughTheSameRules) {
    Add("SI-1", StrategyInstanceState::Ended, Config());
    Add("SI-2", StrategyInstanceState::Waiting);
    auto& vm = Make();
    vm.OpenInstance(QStringLiteral("SI-1"));
    // Another instance is active: nothing happens.
    vm.ActiveInstance()->RestartCommand()->Execute();
    EXPECT_TRUE(vm.IsInstanceOpen());
    EXPECT_FALSE(vm.IsWizardOpen());
}

TEST_F(StrategiesIndexTest, RefreshChangesNothing) {
    Add("SI-1", StrategyInstanceState::Waiting);
    auto& vm = Make();
    NotifyRecorder notices(&vm);
    QSignalSpy inserts(vm.Instances(), &QAbstractItemModel::rowsInserted);
    // The service has not changed since the load, so a refresh must find nothing to announce or
    // insert; a full refill would show up as inserted rows.
    vm.RefreshCommand()->Execute();
    EXPECT_TRUE(notices.Names().isEmpty());
    EXPECT_EQ(inserts.count(), 0);
}

} // namespace
