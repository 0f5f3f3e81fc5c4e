/*
 * Drives the sandbox page's view model through its properties, broker search and commands, with
 * recorded fakes in place of its services. SandboxRig wires the fakes to one model; a test scripts
 * them, runs a command to its end, then reads the toasts and requests left behind. The fixture
 * supplies one rig per test, and a test that needs clean records for each case builds more of its
 * own.
 */
#include "DevToolsTestSupport.h"

#include "Norv/Base/Instant.h"
#include "Norv/Testing/EventLoopWaits.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Testing/TaskOutcome.h"
#include "Norv/Vorerev/App/Controls/CheckboxOption.h"
#include "Norv/Vorerev/App/Controls/SearchSelectItems.h"
#include "Norv/Vorerev/App/DevTools/SandboxViewModel.h"

#include <gtest/gtest.h>

#include <stop_token>

namespace {

using namespace Norv::Testing::DevTools;
using Norv::Vorerev::App::StatusKind;
using Norv::Vorerev::App::DevTools::SandboxBrokerOption;
using Norv::Vorerev::App::DevTools::SandboxViewModel;
using Norv::Vorerev::App::Services::ToastMessage;

// Everything a sandbox model talks to, recorded.
struct SandboxRig {
    std::shared_ptr<Norv::Testing::ToastServiceStandIn> toasts = std::make_shared<Norv::Testing::ToastServiceStandIn>();
    // Has to follow toasts, because its constructor subscribes to the service that member holds.
    RecordedToasts shown{*toasts};
    std::shared_ptr<RecordingBundles> bundles = std::make_shared<RecordingBundles>();
    std::shared_ptr<FixedUpdateService> updates = std::make_shared<FixedUpdateService>();
    std::shared_ptr<ScriptedSavePicker> picker = std::make_shared<ScriptedSavePicker>();
    std::shared_ptr<FixedMainWindow> mainWindow = std::make_shared<FixedMainWindow>();
    // The fixed time makes the suggested bundle file name predictable.
    std::shared_ptr<Norv::Base::ManualTimeProvider> clock = std::make_shared<Norv::Base::ManualTimeProvider>(
        Norv::Base::Instant::FromUtc(2026, 3, 1, 9, 30, 5));
    // The provider keeps a plain pointer to this window, so it is declared before vm and outlives
    // it.
    QWindow window;
    std::unique_ptr<SandboxViewModel> vm;

    SandboxRig() {
        mainWindow->Window = &window;
        vm = std::make_unique<SandboxViewModel>(toasts, bundles, updates, picker, mainWindow, clock);
    }

    // Runs an asynchronous command to its end by pumping events until it is idle. The assertion
    // leaves this helper alone: on a timeout the failure is recorded, but the calling test goes
    // on.
    void RunCommand(Norv::Vorerev::App::AsyncRelayCommand* command) {
        command->Execute();
        ASSERT_TRUE(Norv::Testing::PumpUntil([command] { return !command->IsRunning(); }));
    }

    std::vector<QString> Servers(const QVariantList& found) const {
        std::vector<QString> servers;
        for (const QVariant& item : found) {
            // An item of another type would convert to a default option here and show up as a
            // mismatch in the comparison.
            servers.push_back(item.value<SandboxBrokerOption>().Server);
        }
        return servers;
    }
};

// The rig is kept apart from the gtest fixture so that it can also be created as a plain local
// object.
struct SandboxFixture : ::testing::Test, SandboxRig {};

// Reads the values by name through Qt's property system, as a bound view would. Decimals are
// exposed as strings and hours as integers. The wrapping window runs from 22 to 2, so its end is
// smaller than its start.
TEST_F(SandboxFixture, StartsFromTheDemoValues) {
    struct Case {
        const char* property;
        QVariant expected;
    };
    const Case cases[] = {
        {"NumEntryMin", QStringLiteral("1.5")},      {"NumEntryMax", QStringLiteral("5")},
        {"NumLatencyMs", QStringLiteral("200")},     {"NumExecutions", QStringLiteral("3")},
        {"NumOutOfRange", QStringLiteral("999")},    {"SlipGuardEnabled", true},
        {"SlipGuardPoints", QStringLiteral("8")},    {"BackupEnabled", false},
        {"MarketProtExpanded", false},               {"FrequentProtExpanded", true},
        {"AllowedStartHour", 8},                     {"AllowedEndHour", 17},
        {"WrapStartHour", 22},                       {"WrapEndHour", 2},
        {"SelectedDemoSymbol", QStringLiteral("EURUSD")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vm->property(c.property), c.expected) << c.property;
    }
    EXPECT_FALSE(vm->property("SelectedDemoBroker").isValid());
    EXPECT_EQ(vm->DemoSymbols(), (QStringList{"EURUSD", "GBPUSD", "USDJPY", "XAUUSD", "BTCUSD", "XAUUSD.pro", "US30.cash"}));

    QStringList keys;
    for (QObject* option : vm->EventTriggerOptions()) {
        keys << qobject_cast<Norv::Vorerev::App::Controls::CheckboxOption*>(option)->Key();
    }
    EXPECT_EQ(keys, (QStringList{"close-by-tp", "close-by-sl", "manual-close"}));
    EXPECT_EQ(vm->EventTriggerSelected()->Keys(), QStringList{"close-by-tp"});
    ASSERT_EQ(vm->DemoBrokers().size(), 5u);
    EXPECT_EQ(vm->DemoBrokers()[1], (SandboxBrokerOption{"Raw Vorerev Ltd", "ICMarketsSC-Live33", "MT4"}));
}

// The title is the server and the subtitle the broker's name, while the search text joins name,
// server and platform with spaces. That joined text is what lets a search by platform find an
// entry.
TEST_F(SandboxFixture, BrokerOptionPrintsAndMatchesItsThreeMembers) {
    const SandboxBrokerOption option{"IC Markets SC", "ICMarketsSC-Demo03", "MT4"};
    EXPECT_EQ(option.SearchSelectSearchText(), "IC Markets SC ICMarketsSC-Demo03 MT4");
    EXPECT_EQ(option.ToString(),
              "SandboxBrokerOption { Name = IC Markets SC, Server = ICMarketsSC-Demo03, Platform = MT4, "
              "SearchSelectTitle = ICMarketsSC-Demo03, SearchSelectSubtitle = IC Markets SC, "
              "SearchSelectSearchText = IC Markets SC ICMarketsSC-Demo03 MT4 }");
    // The select reads the record through its own members.
    const QVariant item = QVariant::fromValue(option);
    EXPECT_EQ(Norv::Vorerev::App::Controls::SearchSelectItems::Title(item), "ICMarketsSC-Demo03");
    EXPECT_EQ(Norv::Vorerev::App::Controls::SearchSelectItems::Subtitle(item), QStringLiteral("IC Markets SC"));
    // Only the platform differs, which must be enough to make two options unequal.
    EXPECT_NE(option, (SandboxBrokerOption{"IC Markets SC", "ICMarketsSC-Demo03", "MT5"}));
}

// Matching looks for the trimmed query anywhere in the entry's text. One character finds nothing
// and two are enough, counted after trimming: seven characters holding a single letter still give
// an empty result.
TEST_F(SandboxFixture, BrokerSearchTrimsIgnoresCaseAndKeepsListOrder) {
    struct Case {
        const char* query;
        std::vector<QString> servers;
    };
    // The order of the demo list, which results must keep.
    const std::vector<QString> all{"ICMarketsSC-Demo03", "ICMarketsSC-Live33", "UNFX-Demo", "Pepperstone-Demo01",
                                   "Exness-Trial7"};
    const Case cases[] = {
        {"", {}},
        {"i", {}},
        {"   i   ", {}},
        {"ic", {"ICMarketsSC-Demo03", "ICMarketsSC-Live33"}},
        {"  IC ", {"ICMarketsSC-Demo03", "ICMarketsSC-Live33"}},
        {"mt4", all},
        {"demo", {"ICMarketsSC-Demo03", "UNFX-Demo", "Pepperstone-Demo01"}},
        {"exness technologies", {"Exness-Trial7"}},
        {"mt5", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Servers(vm->MatchDemoBrokers(QString::fromUtf8(c.query), {})), c.servers) << '"' << c.query << '"';
    }
}

// The query mt4 matches all five brokers, so the empty first result can come only from the
// cancelled token. Done is checked without pumping events, which shows that the task finishes
// without waiting.
TEST_F(SandboxFixture, BrokerPopulatorCompletesAtOnceAndACancelledTokenFindsNothing) {
    std::stop_source cancelled;
    cancelled.request_stop();
    auto stopped = Norv::Testing::Start(vm->DemoBrokerPopulator()(QStringLiteral("mt4"), cancelled.get_token()));
    ASSERT_TRUE(stopped.Result->Done);
    EXPECT_TRUE(stopped.Result->Value->isEmpty());

    auto found = Norv::Testing::Start(vm->DemoBrokerPopulator()(QStringLiteral("mt4"), {}));
    ASSERT_TRUE(found.Result->Done);
    EXPECT_EQ(found.Result->Value->size(), 5);
}

// Setting a property to what it already holds must be silent. The comparison is by number, not by
// text, so 1.50 equals the current 1.5, and text that cannot be parsed is dropped without a
// notice.
TEST_F(SandboxFixture, EqualValuesAnnounceNothing) {
    Norv::Testing::NotifyRecorder recorder(vm.get(), true);
    vm->setProperty("NumEntryMin", QStringLiteral("1.5"));
    vm->setProperty("NumEntryMin", QStringLiteral("1.50"));
    vm->setProperty("NumEntryMin", QStringLiteral("not a number"));
    vm->setProperty("SelectedDemoSymbol", QStringLiteral("EURUSD"));
    vm->setProperty("SelectedDemoBroker", QVariant());
    vm->setProperty("AllowedStartHour", 8);
    EXPECT_TRUE(recorder.Names().isEmpty()) << recorder.Names().join(',').toStdString();

    // A real change is announced before and after, which also proves that the recorder was
    // listening during the silent part.
    vm->setProperty("NumEntryMin", QStringLiteral("2.25"));
    EXPECT_EQ(recorder.Names(), (QStringList{"changing:NumEntryMin", "NumEntryMin"}));
    EXPECT_EQ(vm->NumEntryMin(), Norv::Base::Decimal::Parse("2.25"));
}

// The second option is a separate object with the same three members and so causes no further
// notice. Counts are cumulative: one for the selection, still one after the equal value, two after
// clearing.
TEST_F(SandboxFixture, BrokerSelectionComparesByValue) {
    Norv::Testing::NotifyRecorder recorder(vm.get());
    const SandboxBrokerOption broker{"UNFX", "UNFX-Demo", "MT4"};
    vm->SetSelectedDemoBroker(QVariant::fromValue(broker));
    vm->SetSelectedDemoBroker(QVariant::fromValue(SandboxBrokerOption{"UNFX", "UNFX-Demo", "MT4"}));
    EXPECT_EQ(recorder.Count("SelectedDemoBroker"), 1);
    vm->SetSelectedDemoBroker(QVariant());
    EXPECT_EQ(recorder.Count("SelectedDemoBroker"), 2);
    EXPECT_FALSE(vm->SelectedDemoBroker().isValid());
}

// These commands finish inside Execute(), so no event pumping is needed before the toasts are
// read.
TEST_F(SandboxFixture, ToastButtonsShowOneUntitledToastOfEachSeverity) {
    struct Case {
        Norv::Vorerev::App::CommandBase* command;
        StatusKind severity;
        const char* body;
    };
    const Case cases[] = {
        {vm->ShowInfoToastCommand(), StatusKind::Info, "Quote feed switched to backup."},
        {vm->ShowSuccessToastCommand(), StatusKind::Success, "Account 'demo-1' added."},
        {vm->ShowWarningToastCommand(), StatusKind::Warning, "MT4 reconnect attempt #2."},
        {vm->ShowErrorToastCommand(), StatusKind::Danger, "Order rejected: insufficient margin."},
    };
    for (const Case& c : cases) {
        c.command->Execute();
    }
    ASSERT_EQ(shown.Messages().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Compares the whole message, so an added title or a changed duration fails as well as a
        // wrong text.
        EXPECT_EQ(shown.Messages()[i],
                  (ToastMessage{cases[i].severity, std::nullopt, QString::fromUtf8(cases[i].body), ToastMessage::DefaultDuration}));
    }
}

// All cases share one model, so the toast count is taken before each run and must grow by exactly
// one. A failing check is reported with the exception's own message at the end.
TEST_F(SandboxFixture, UpdateCheckReportsEveryOutcomeAsAToast) {
    struct Case {
        std::optional<std::string> pending;
        bool fails;
        StatusKind severity;
        const char* body;
    };
    const Case cases[] = {
        {"1.4.0", false, StatusKind::Success, "Update available: 1.4.0."},
        {std::nullopt, false, StatusKind::Info, "App is up to date."},
        {std::nullopt, true, StatusKind::Danger, "Update check failed: feed unreachable"},
    };
    for (const Case& c : cases) {
        // Both scripted fields are set in every round, or a value from the round before would leak
        // into this one. An empty function counts as no failure.
        updates->Answer = c.pending ? std::optional(Norv::Vorerev::App::Services::Updates::AppUpdateInfo{*c.pending, ""})
                                    : std::nullopt;
        updates->Fail = c.fails ? std::function<void()>([] { throw Norv::Base::InvalidOperationException("feed unreachable"); })
                                : std::function<void()>();
        const auto before = shown.Messages().size();
        RunCommand(vm->CheckForUpdatesCommand());
        ASSERT_EQ(shown.Messages().size(), before + 1) << c.body;
        EXPECT_EQ(shown.Messages().back().Severity, c.severity) << c.body;
        EXPECT_EQ(shown.Messages().back().Body, QString::fromUtf8(c.body));
        EXPECT_EQ(shown.Messages().back().Duration, ToastMessage::DefaultDuration);
    }
}

// The size is divided by 1024 and the rest dropped: 1023 bytes give 0 KB, 2047 give 1 and 2048
// give 2.
TEST_F(SandboxFixture, BundleSizeIsReportedInWholeKilobytesRoundedDown) {
    struct Case {
        std::int64_t bytes;
        const char* body;
    };
    const Case cases[] = {
        {1023, "Diagnostic bundle saved (0 KB, 4 files)."},
        {2047, "Diagnostic bundle saved (1 KB, 4 files)."},
        {2048, "Diagnostic bundle saved (2 KB, 4 files)."},
    };
    picker->Answer = QStringLiteral("/tmp/chosen.zip");
    for (const Case& c : cases) {
        bundles->Result.SizeBytes = c.bytes;
        bundles->Result.FileCount = 4;
        RunCommand(vm->SaveDiagnosticBundleCommand());
        ASSERT_FALSE(shown.Messages().empty());
        EXPECT_EQ(shown.Messages().back().Severity, StatusKind::Success);
        EXPECT_EQ(shown.Messages().back().Body, QString::fromUtf8(c.body));
    }
    ASSERT_EQ(picker->Requests.size(), 3u);
    // The name's last part comes from the rig's clock: 9:30:05 becomes 093005.
    EXPECT_EQ(picker->Requests[0],
              (Norv::Vorerev::App::FileSavePickerRequest{"Save diagnostic bundle", "norv-trading-diagnostics-20260301-093005.zip",
                                                         "zip", "ZIP archive", "*.zip"}));
    ASSERT_EQ(bundles->Requests().size(), 3u);
    // Starting from default options and setting just the path shows that the model leaves every
    // other option at its default.
    Norv::Vorerev::App::Services::Diagnostics::DiagnosticBundleCreateOptions defaults;
    defaults.DestinationZipPath = "/tmp/chosen.zip";
    EXPECT_EQ(bundles->Requests()[0], defaults);
}

// A cancelled picker ends without a toast, and each other case gives exactly one. No exception may
// escape the command, and it must return to idle after a failure too.
TEST_F(SandboxFixture, BundleSaveEndsQuietlyOrInOneToastWhateverHappens) {
    struct Case {
        const char* name;
        bool hasWindow;
        std::optional<QString> chosen;
        bool pickerThrows;
        bool createThrows;
        // Empty means that no toast is expected.
        std::optional<StatusKind> severity;
        const char* body;
        std::size_t creates;
    };
    // The creates column shows how far each run got. The failing bundle counts 1 because the fake
    // records the request before it throws; the other cases end before Create is called. The case
    // without a window has a path ready, yet that path is never used.
    const Case cases[] = {
        {"cancelled", true, std::nullopt, false, false, std::nullopt, "", 0},
        {"no window", false, QStringLiteral("/tmp/x.zip"), false, false, StatusKind::Warning,
         "No window available to host the file picker.", 0},
        {"bundle fails", true, QStringLiteral("/tmp/x.zip"), false, true, StatusKind::Danger,
         "Failed to save diagnostic bundle: disk full", 1},
        {"picker fails", true, std::nullopt, true, false, StatusKind::Danger,
         "Failed to save diagnostic bundle: picker unavailable", 0},
    };
    for (const Case& c : cases) {
        // A new rig for each case starts with no toasts and no requests, so the counts below are
        // absolute.
        SandboxRig fresh;
        fresh.mainWindow->Window = c.hasWindow ? &fresh.window : nullptr;
        fresh.picker->Answer = c.chosen;
        fresh.picker->Throw = c.pickerThrows;
        if (c.createThrows) {
            fresh.bundles->Fail = [] { throw Norv::Base::IOException("disk full"); };
        }
        fresh.RunCommand(fresh.vm->SaveDiagnosticBundleCommand());
        EXPECT_EQ(fresh.bundles->Requests().size(), c.creates) << c.name;
        // Nothing more to check for a quiet end, and there is no first message to read.
        if (!c.severity) {
            EXPECT_TRUE(fresh.shown.Messages().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(fresh.shown.Messages().size(), 1u) << c.name;
        EXPECT_EQ(fresh.shown.Messages()[0].Severity, *c.severity) << c.name;
        EXPECT_EQ(fresh.shown.Messages()[0].Body, QString::fromUtf8(c.body)) << c.name;
    }
}

} // namespace
