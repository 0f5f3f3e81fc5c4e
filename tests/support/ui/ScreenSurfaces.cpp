/*
 * Builds the tables of Qt properties that a test expects a set of view-model and row classes to
 * expose. Each function takes no input, reads no shared state and returns a new vector, so the
 * functions can be called in any order and a caller may change its copy freely. A row gives the
 * property name, its C++ type as text, whether it can be written, and whether it signals changes
 * or stays constant. Nothing here looks at a real class; comparing a table with one is left to
 * whoever calls the function. Names and types are plain strings, so a misspelt one still compiles.
 */
#include "Norv/Testing/Ui/ScreenSurfaces.h"

namespace Norv::Testing::Ui {

// Rows for the terminal screen. As an example of how a row reads, SelectedSet is a QObject* that
// can be read and written and signals its changes, while Settings can only be read and keeps one
// value for the life of its object. Throughout these tables a writable row is also a notifying
// one, because a Qt constant property can have neither a setter nor a change signal.
std::vector<PropertyExpectation> VorerevTerminalViewModelSurface() {
    // The two list models are constant because the pointer stays the same while the rows inside
    // the model may change, so a view bound to Sets or ActiveStrategies keeps its model. The texts
    // and flags around them notify because they are plain values that have to be read again. Only
    // SetStatusFilter and SelectedSet can be written. The three IsSetFilter flags are read-only,
    // so a binding cannot set one of them out of step with the filter.
    return {
        {"Settings", "Norv::Vorerev::App::AppSettingsViewModel*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"Sets", "Norv::Vorerev::App::RowListModel*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"SetsCountText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"OrdersCountText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"SetStatusFilter", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"IsSetFilterAll", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsSetFilterActive", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsSetFilterFailed", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"SetStatusFilterCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"SelectedSet", "QObject*", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"HasSelectedSet", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"ToggleSetCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"ActiveStrategies", "Norv::Vorerev::App::RowListModel*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"HasActiveStrategies", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"HasNoActiveStrategies", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"OpenInstanceDetailCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"PauseStrategyCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"ResumeStrategyCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"StopStrategyCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"ResumeParkedStrategyCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"EndStrategyCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
    };
}

// Rows for one execution set as shown in a list. Most of it is constant, which means a binding
// reads the value once and is not told of later changes. What can change on a living object is
// limited to the notifying rows, such as the status text, the leg count and the expanded and
// selected flags.
std::vector<PropertyExpectation> ExecutionSetItemSurface() {
    // Constant and notifying rows sit side by side even where the names look related: LegCountText
    // notifies but OrderCountText does not, and StatusText notifies but StatusKind does not. Check
    // each row against the class rather than copying its neighbour. IsExpanded can be written from
    // outside, while IsSelected is read-only and has to be changed by the class itself. LatencyMs
    // is a QVariant, which can hold no value at all, something a plain number type cannot express.
    // The two slippage flags can both be false, which leaves room for a result that is neither
    // better nor worse.
    return {
        {"Id", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"Strategy", "QVariantMap", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"StrategyKindDisplay", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"Created", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"SymbolsText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"Orders", "QList<QObject*>", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"AccountChips", "QList<QObject*>", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"LegCountText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"OrderCountText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"LatencyMs", "QVariant", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"LatencyText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"PnlText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"PnlIsUp", "bool", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"SlippageSummaryText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"NetSlippageIsImprovement", "bool", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"NetSlippageIsAdverse", "bool", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"StatusText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"StatusKind", "Norv::Vorerev::App::BadgeKind", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"IsExpanded", "bool", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"IsSelected", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
    };
}

// Rows for one order leg. Every row is read-only and constant, so a leg is a snapshot: if an order
// changes, showing the new values takes a new leg object, since an existing one has no signal with
// which to refresh its bindings. Making a single row here notify would mean the class no longer
// keeps that rule.
std::vector<PropertyExpectation> OrderLegSurface() {
    // Some names also appear in the account item table with other terms. ColorBrush is text here
    // but a QColor there, and Initial and AccountPrimaryDisplay are constant here but notify
    // there. The tables therefore cannot share those rows. PosSide is both the property name and
    // the last part of its enum type, which must keep its full namespace in the type column. As
    // with the set, a pair of flags carries the slippage direction so that both can be false.
    return {
        {"TicketText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"RoleLabel", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"IsLegA", "bool", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"IsLegB", "bool", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"IsLegC", "bool", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"AccountPrimaryDisplay", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"Initial", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"AccountSubtitle", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"ColorBrush", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"SideText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"PosSide", "Norv::Vorerev::App::PosSide", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"Symbol", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"LotUnitText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"PriceText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"SlippageText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"SlippageIsImprovement", "bool", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"SlippageIsAdverse", "bool", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"FillMsText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"PnlText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"PnlIsUp", "bool", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        // The order's own status, which the leg rows show instead of one "filled" for all.
        {"StatusText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
    };
}

// Rows for the execution log's summary figures. All of them are read-only and notify, so a screen
// can only display them, and each figure can be refreshed in place without replacing the view
// model.
std::vector<PropertyExpectation> ExecutionLogViewModelSurface() {
    // Values and deltas are text, so number formatting is the view model's job and a binding
    // should not do arithmetic on them. The figures do not all have the same parts: Pnl has a
    // value, a delta and a tone, Failed has a value and a tone, and Sets, WinRate and Latency have
    // a value and a delta. A loop that builds the names from a common pattern would therefore ask
    // for rows that are not in this table.
    return {
        {"KpiSetsValue", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"KpiSetsDelta", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"KpiPnlValue", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"KpiPnlDelta", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"KpiWinRateValue", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"KpiWinRateDelta", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"KpiLatencyValue", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"KpiLatencyDelta", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"KpiFailedValue", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"KpiPnlTone", "Norv::Vorerev::App::KpiTone", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"KpiFailedTone", "Norv::Vorerev::App::KpiTone", PropertyAccess::ReadOnly, PropertyNotify::Notify},
    };
}

// Rows for the detail view of one strategy instance. No row is writable, so a screen changes the
// instance through the commands and sees the result through change signals. Settings and the
// commands are constant, and everything else notifies.
std::vector<PropertyExpectation> StrategyInstanceViewModelSurface() {
    // Id notifies here, though it is constant on an execution set, so bindings must cope with the
    // same view model coming to describe another instance. StateKind likewise notifies, unlike
    // StatusKind on a set. The two chart series are QList<double> values rather than pointers to a
    // list object, so a new point reaches a binding through the property's own signal and a fresh
    // read of the list, not through signals from the list.
    return {
        {"EntryMinDouble", "double", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"BasisChartEntrySide", "Norv::Vorerev::App::BasisEntrySide", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsHedging", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"Filled", "int", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"BasisChartPointsLong", "QList<double>", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"BasisChartPointsShort", "QList<double>", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"BasisChartLegendText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"PositionsNetIsPositive", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        // The instance header.
        {"Settings", "Norv::Vorerev::App::AppSettingsViewModel*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"BackCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"PauseCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"StopCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"RestartCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"StrategyName", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"Label", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"BrokerLine", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"Id", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"TimestampLabel", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"Runtime", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"StateLabel", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"HasBrokerLine", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsActive", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsPaused", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsEnded", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"StateKind", "Norv::Vorerev::App::BadgeKind", PropertyAccess::ReadOnly, PropertyNotify::Notify},
    };
}

// Rows for the strategy creation wizard, the largest table here. It mixes inputs the form writes
// back, read-only texts that sum up the choices, and constant pointers to nested objects that hold
// their own state. A change to one of the summary texts has to come from the view model, as a
// binding cannot write them.
std::vector<PropertyExpectation> StrategyWizardViewModelSurface() {
    // LegA, LegB and LegC are constant even though UseLegC can be switched, so turning the third
    // leg on or off must not replace its object, and bindings that go through LegC stay attached.
    // The nested objects are typed as plain QObject*, so this table says nothing about their
    // members. Point limits such as MarketMaxSpreadPoints are text while hours, milliseconds and
    // the latency budget are int, so an input bound to a text row can hold a half-typed number.
    // Settings such as SurvivorModeKey travel as string keys, which the compiler cannot check.
    return {
        {"Settings", "Norv::Vorerev::App::AppSettingsViewModel*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"Catalog", "QVariant", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"LegA", "QObject*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"LegB", "QObject*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"LegC", "QObject*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"UseLegC", "bool", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"ToggleLegCCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"LegCDisabledAccountIds", "QStringList", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"Product", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"LegALotText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"LegBLotText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"LegCLotText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"DirectionLabel", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"ExecutionModeText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"ExecutionCadenceText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"EntryBandText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"ExitPolicyLabel", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"EntryQualityGuardEnabled", "bool", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"EntryQualityGuardSummaryText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"SurvivorModeKey", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"AllowedHoursStart", "int", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"AllowedHoursEnd", "int", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"LatencyBudget", "int", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"MarketMaxSpreadPoints", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"MarketMaxQuoteTimeDiffMs", "int", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"MarketBasisJumpEnabled", "bool", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"MarketMaxBasisJumpPoints", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"AutoExecuteKey", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"OpenFailureProtection", "QObject*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"EntryQualityFailureProtection", "QObject*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"IsCloseModeAutomatic", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"CloseFailureProtection", "QObject*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"CloseOrdersKey", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"BackupTriggerEvents", "Norv::Vorerev::App::Controls::KeyList*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"BackupDirectionModeKey", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"BackupFixedDirectionKey", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"BackupTpEnabled", "bool", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"BackupSlEnabled", "bool", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"BackupTakeProfitPoints", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"BackupStopLossPoints", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"AuditProductLine", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"AuditMarginLine", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"ProductState", "Norv::Vorerev::App::ProductSpecState", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"PreviewSummary", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"PreviewRun", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
    };
}

// Rows for one leg slot in the wizard. Unlike most tables here, this one lets an owner hand in
// what the slot works with after it was created: the settings, the clear command, the list of
// accounts and the symbols are all writable. Key is the one constant row, so a slot keeps its
// identity while its contents change.
std::vector<PropertyExpectation> WizardLegSlotSurface() {
    // ClearCommand is the only command in these tables that can be written and that notifies, so a
    // button bound to it has to follow a later assignment. Do not align it with the constant
    // command rows elsewhere. AccountId, IsFilled, IsEmpty, IsLotWithinLimit and LotInputIssue are
    // read-only, so they must be brought up to date by the class when the writable rows change.
    // Lot is text, which lets the slot hold input that is not a valid number and report on it.
    return {
        {"Key", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"Title", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"Account", "QObject*", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"AccountId", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsFilled", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsEmpty", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"EligibleAccounts", "QList<QObject*>", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"DisabledAccountIds", "QStringList", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"Settings", "Norv::Vorerev::App::AppSettingsViewModel*", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"ClearCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"Symbol", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"AvailableSymbols", "QStringList", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"Lot", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"LotText", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"IsLotWithinLimit", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"LotInputIssue", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
    };
}

// Rows for a small form of failure handling settings. All three can be written and notify, which
// is what a two-way binding needs: the control writes the value, and the signal carries a change
// made in code back to the control.
std::vector<PropertyExpectation> FailureProtectionFormViewModelSurface() {
    // The action is a string key, while the count and the pause are int. Their allowed ranges are
    // not part of a row, so a limit on either number needs a test of its own.
    return {
        {"ActionKey", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"MaxCount", "int", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"PauseSeconds", "int", PropertyAccess::ReadWrite, PropertyNotify::Notify},
    };
}

// Rows for the strategies index, which also controls whether the wizard is shown. Nothing is
// writable, so opening the wizard goes through a command and not through setting IsWizardOpen.
std::vector<PropertyExpectation> StrategiesIndexViewModelSurface() {
    // Wizard notifies, in contrast to the constant nested objects inside the wizard itself, so the
    // object behind it may be replaced and bindings through it have to be read again. IsWizardOpen
    // and IsIndexVisible are separate rows; the table does not demand that one is the opposite of
    // the other. The instance commands belong to the index and are constant, so all cards share
    // the same command objects and only the id passed along tells them which instance is meant.
    return {
        {"Settings", "Norv::Vorerev::App::AppSettingsViewModel*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"RunningSummary", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"CatalogSummary", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"OpenWizardCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"Wizard", "QObject*", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsWizardOpen", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsIndexVisible", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"EmptyHint", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"StrategyCreationBlockedHint", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        // What each running-instance card runs, with the instance id.
        {"OpenInstanceCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"RestartInstanceCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"PauseInstanceCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"StopInstanceCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"ResumeInstanceCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"EndInstanceCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
    };
}

// Rows for one trading account, used for live figures. Almost everything notifies, even Id and
// Server, so one item can be updated in place when new account data arrives instead of being
// rebuilt. This is the opposite of an order leg, whose rows are all constant.
std::vector<PropertyExpectation> TerminalAccountItemSurface() {
    // EquityPoints is a constant pointer, so the chart keeps one list object and its content has
    // to change inside that object. LoadedSeries is a QVariant that notifies, so there the value
    // itself is replaced. Only SelectedRange, Broker and Platform can be written. IsConnected and
    // IsDisconnected are two rows beside the Conn state, so a state in between can leave both
    // false; do not derive one by negating the other.
    return {
        {"SelectedRange", "int", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"LoadedSeries", "QVariant", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"EquityPoints", "Norv::Vorerev::App::Controls::EquityPointList*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"Conn", "Norv::Vorerev::App::ConnState", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"FloatingIsUp", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"Id", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"Server", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"Initial", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"AccountPrimaryDisplay", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"AccountIdDisplay", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"AccountSecondaryDisplay", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"ConnText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"ConnectionStatText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"LeverageDisplay", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"BalanceFull", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"EquityFull", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"EquityShort", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"MarginFull", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"FreeMarginFull", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"MarginLevelText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"FloatingPnlText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"FloatingPctText", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"Broker", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"Platform", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"ColorBrush", "QColor", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsConnected", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsDisconnected", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"ToggleConnectionCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"RemoveAccountCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
    };
}

// Rows for the accounts screen: the filtered list, the selection and the dialog for binding an
// account. Settings is writable and notifies here, as on a leg slot, while on the other screens it
// is constant, so bindings to it must follow a later assignment.
std::vector<PropertyExpectation> TerminalAccountsViewModelSurface() {
    // SearchText can be written directly, but PlatformFilter is read-only and is accompanied by
    // SetPlatformFilterCommand, so a platform button runs the command instead of assigning the
    // property. FilteredAccounts is a constant model pointer, which means that filtering changes
    // the rows in the model and not the model. BindForm notifies because the form object may come
    // and go, so a binding that reaches through it has to allow for null.
    return {
        {"Settings", "Norv::Vorerev::App::AppSettingsViewModel*", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"SelectedAccount", "QObject*", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"HasSelectedAccount", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"SearchText", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"PlatformFilter", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsAllSelected", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsMt4Selected", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsMt5Selected", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"SetPlatformFilterCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"FilteredAccounts", "Norv::Vorerev::App::RowListModel*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"SelectAccountCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"IsBindModalOpen", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"BindForm", "QObject*", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"OpenBindModalCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"CloseBindModalCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
    };
}

// Rows for the form that adds an account, from entering the login through testing the connection
// to confirming. Title is constant while StepLabel notifies, so moving between steps changes the
// label and leaves the heading alone.
std::vector<PropertyExpectation> AccountFormDialogViewModelSurface() {
    // The form has two separate error texts, each with its own read-only flag: ErrorMessage with
    // HasError, and AddErrorMessage with HasAddError. Clearing one must not be taken to clear the
    // other. The flags cannot be written, so the class has to signal them when the text changes.
    // IsPasswordHidden is likewise read-only beside the writable IsPasswordVisible.
    // BrokerPopulator is held by value and not by pointer, so its type text has no star, and
    // adding one would name a different type.
    return {
        {"Settings", "Norv::Vorerev::App::AppSettingsViewModel*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"Title", "QString", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"StepLabel", "QString", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"BrokerPopulator", "Norv::Vorerev::App::Controls::SearchPopulator", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"SelectedBroker", "QObject*", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"Login", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"Password", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"IsPasswordVisible", "bool", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"IsPasswordHidden", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"ErrorMessage", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"HasError", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"AddErrorMessage", "QString", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"HasAddError", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"IsTestingConnection", "bool", PropertyAccess::ReadWrite, PropertyNotify::Notify},
        {"Preview", "QObject*", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"HasPreview", "bool", PropertyAccess::ReadOnly, PropertyNotify::Notify},
        {"TogglePasswordVisibilityCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"CancelCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"BackToFormCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"TestConnectionCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
        {"ConfirmAddCommand", "Norv::Vorerev::App::CommandBase*", PropertyAccess::ReadOnly, PropertyNotify::Constant},
    };
}

} // namespace Norv::Testing::Ui
