/*
 * Holds the state of a hedging setup while the user walks through the wizard, and turns it into
 * the configuration a start runs. QML writes choices as string keys and decimals as text, the
 * setters store them in private fields, and most labels, previews and checks are computed from
 * those fields when read, so a view follows a change only when the matching signal is raised. The
 * leg slots carry account, symbol and lot, and watches on their accounts bring in currency and
 * free margin. SnapshotForm freezes the form for one build, BuildConfig feeds the review as well
 * as the start, and LoadConfiguration goes the other way. Field issues, review blocking issues and
 * the starting flags decide whether the user may go on.
 */
#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/Controls/CheckboxOption.h"
#include "Norv/Vorerev/App/Controls/IReviewSource.h"
#include "Norv/Vorerev/App/Controls/KeyList.h"
#include "Norv/Vorerev/App/Controls/RunRuleText.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/ViewModelBase.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/FailureProtectionFormViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StepRailItem.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/SymbolSpecCompareViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/WizardLegSlot.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/WizardStepKind.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Base/FormatArg.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyCatalogItem.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/WizardConfigBuilder.h"
#include "Norv/Vorerev/Engine/Deciders/ConfigValidationIssue.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformSymbolInfo.h"
#include <QCoro/QCoroTask>
#endif

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>

#include <functional>
#include <map>
#include <stop_token>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace Norv::Vorerev::App {
// Only declared here, so no inline code in this header may use a RelayCommand as a CommandBase:
// that conversion needs the complete class. This is why the command getters below have no body
// here, unlike the other getters.
class RelayCommand;
}
namespace Norv::Vorerev::App::ViewModels::Dialogs {
// A declaration is enough because the wizard holds this service through a shared_ptr, which
// accepts an incomplete type as a member. Code that calls the service needs its header.
class IModalAlertService;
}
namespace Norv::Base {
class ILogger;
}

namespace Norv::Vorerev::App::ViewModels::Strategies {

// The new-strategy wizard: five steps, six with the event-driven leg C, and the fields of the
// hedging configuration it builds. Setters announce only a change, then the names that depend
// on it in a fixed order. Every change happens on the UI thread; platform updates of the legs'
// accounts are posted there. Decimals cross to QML as invariant text.
class StrategyWizardViewModel final : public ViewModelBase, public Controls::IReviewSource {
    Q_OBJECT
    Q_INTERFACES(Norv::Vorerev::App::Controls::IReviewSource)
    // ---- References and commands
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings CONSTANT)
    Q_PROPERTY(QVariant Catalog READ CatalogValue NOTIFY CatalogChanged)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* Steps READ Steps CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* JumpToCommand READ JumpToCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* CancelCommand READ CancelCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* BackCommand READ BackCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* NextCommand READ NextCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ToggleLegCCommand READ ToggleLegCCommand CONSTANT)
    Q_PROPERTY(QObject* LegA READ LegAObject CONSTANT)
    Q_PROPERTY(QObject* LegB READ LegBObject CONSTANT)
    Q_PROPERTY(QObject* LegC READ LegCObject CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::ViewModels::Strategies::SymbolSpecCompareViewModel* SpecCompare READ SpecCompare CONSTANT)
    Q_PROPERTY(QObject* OpenFailureProtection READ OpenFailureProtectionObject CONSTANT)
    Q_PROPERTY(QObject* EntryQualityFailureProtection READ EntryQualityFailureProtectionObject CONSTANT)
    Q_PROPERTY(QObject* CloseFailureProtection READ CloseFailureProtectionObject CONSTANT)
    Q_PROPERTY(QList<QObject*> BackupTriggerOptions READ BackupTriggerOptionsList CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::Controls::KeyList* BackupTriggerEvents READ BackupTriggerEvents CONSTANT)
    // ---- Steps and navigation
    Q_PROPERTY(int StepIndex READ StepIndex NOTIFY StepIndexChanged)
    Q_PROPERTY(bool IsStepVorerevAccounts READ IsStepVorerevAccounts NOTIFY IsStepVorerevAccountsChanged)
    Q_PROPERTY(bool IsStepEntry READ IsStepEntry NOTIFY IsStepEntryChanged)
    Q_PROPERTY(bool IsStepExitSurvivor READ IsStepExitSurvivor NOTIFY IsStepExitSurvivorChanged)
    Q_PROPERTY(bool IsStepRiskGuards READ IsStepRiskGuards NOTIFY IsStepRiskGuardsChanged)
    Q_PROPERTY(bool IsStepBackupC READ IsStepBackupC NOTIFY IsStepBackupCChanged)
    Q_PROPERTY(bool IsStepReview READ IsStepReview NOTIFY IsStepReviewChanged)
    Q_PROPERTY(bool IsLastStep READ IsLastStep NOTIFY IsLastStepChanged)
    Q_PROPERTY(QString NextLabel READ NextLabel NOTIFY NextLabelChanged)
    Q_PROPERTY(QString ProgressLabel READ ProgressLabel NOTIFY ProgressLabelChanged)
    Q_PROPERTY(bool CanAdvance READ CanAdvance NOTIFY CanAdvanceChanged)
    // A field holds text that is no value of it; the footer names the field.
    Q_PROPERTY(bool HasFieldIssues READ HasFieldIssues NOTIFY HasFieldIssuesChanged)
    Q_PROPERTY(QString FieldIssueText READ FieldIssueText NOTIFY FieldIssueTextChanged)
    // ---- Trading accounts
    Q_PROPERTY(bool UseLegC READ UseLegC WRITE SetUseLegC NOTIFY UseLegCChanged)
    Q_PROPERTY(QStringList LegCDisabledAccountIds READ LegCDisabledAccountIds NOTIFY LegCDisabledAccountIdsChanged)
    Q_PROPERTY(bool ShowSameBrokerWarn READ ShowSameBrokerWarn NOTIFY ShowSameBrokerWarnChanged)
    Q_PROPERTY(bool ShowProductMismatchWarn READ ShowProductMismatchWarn NOTIFY ShowProductMismatchWarnChanged)
    Q_PROPERTY(QString Product READ Product NOTIFY ProductChanged)
    Q_PROPERTY(bool SameProduct READ SameProduct NOTIFY SameProductChanged)
    Q_PROPERTY(Norv::Vorerev::App::ProductSpecState ProductState READ ProductState NOTIFY ProductStateChanged)
    Q_PROPERTY(QString LegALotText READ LegALotText NOTIFY LegALotTextChanged)
    Q_PROPERTY(QString LegBLotText READ LegBLotText NOTIFY LegBLotTextChanged)
    Q_PROPERTY(QString LegCLotText READ LegCLotText NOTIFY LegCLotTextChanged)
    Q_PROPERTY(QStringList LotBrokerIssues READ LotBrokerIssues NOTIFY LotBrokerIssuesChanged)
    Q_PROPERTY(QString LotBrokerIssueText READ LotBrokerIssueText NOTIFY LotBrokerIssueTextChanged)
    Q_PROPERTY(QString SymbolNoticeText READ SymbolNoticeText NOTIFY SymbolNoticeTextChanged)
    // ---- Entry
    Q_PROPERTY(QString Direction READ Direction WRITE SetDirection NOTIFY DirectionChanged)
    Q_PROPERTY(QString DirectionLabel READ DirectionLabel NOTIFY DirectionLabelChanged)
    Q_PROPERTY(QString EntryMin READ EntryMinText WRITE SetEntryMinText NOTIFY EntryMinChanged)
    Q_PROPERTY(QString EntryMax READ EntryMaxText WRITE SetEntryMaxText NOTIFY EntryMaxChanged)
    Q_PROPERTY(QString EntryBasisPointsMin READ EntryBasisPointsMin CONSTANT)
    Q_PROPERTY(QString EntryBasisPointsMax READ EntryBasisPointsMax CONSTANT)
    Q_PROPERTY(QString EntryBandText READ EntryBandText NOTIFY EntryBandTextChanged)
    Q_PROPERTY(QString EntryBandIssue READ EntryBandIssue NOTIFY EntryBandIssueChanged)
    Q_PROPERTY(QString EntrySpreadEffectivePointHint READ EntrySpreadEffectivePointHint NOTIFY EntrySpreadEffectivePointHintChanged)
    Q_PROPERTY(bool EntryQualityGuardEnabled READ EntryQualityGuardEnabled WRITE SetEntryQualityGuardEnabled NOTIFY EntryQualityGuardEnabledChanged)
    Q_PROPERTY(QString MinEffectiveEdgePoints READ MinEffectiveEdgePointsText WRITE SetMinEffectiveEdgePointsText NOTIFY MinEffectiveEdgePointsChanged)
    Q_PROPERTY(QString EntryQualityMinEffectiveEdgePointsMin READ EntryQualityMinEffectiveEdgePointsMin CONSTANT)
    Q_PROPERTY(QString EntryQualityMinEffectiveEdgePointsMax READ EntryQualityMinEffectiveEdgePointsMax NOTIFY EntryQualityMinEffectiveEdgePointsMaxChanged)
    Q_PROPERTY(QString EntryQualityGuardSummaryText READ EntryQualityGuardSummaryText NOTIFY EntryQualityGuardSummaryTextChanged)
    Q_PROPERTY(bool AutoExecute READ AutoExecute NOTIFY AutoExecuteChanged)
    Q_PROPERTY(bool ManualExecute READ ManualExecute NOTIFY ManualExecuteChanged)
    Q_PROPERTY(QString AutoExecuteKey READ AutoExecuteKey WRITE SetAutoExecuteKey NOTIFY AutoExecuteKeyChanged)
    Q_PROPERTY(QString ExecutionModeText READ ExecutionModeText NOTIFY ExecutionModeTextChanged)
    Q_PROPERTY(QString ExecutionModeKey READ ExecutionModeKey WRITE SetExecutionModeKey NOTIFY ExecutionModeKeyChanged)
    Q_PROPERTY(bool IsExecutionModeFixed READ IsExecutionModeFixed NOTIFY IsExecutionModeFixedChanged)
    Q_PROPERTY(bool IsExecutionModeFinite READ IsExecutionModeFinite NOTIFY IsExecutionModeFiniteChanged)
    Q_PROPERTY(int Executions READ Executions WRITE SetExecutions NOTIFY ExecutionsChanged)
    Q_PROPERTY(int ExecutionIntervalSeconds READ ExecutionIntervalSeconds WRITE SetExecutionIntervalSeconds NOTIFY ExecutionIntervalSecondsChanged)
    Q_PROPERTY(int AllowedHoursStart READ AllowedHoursStart WRITE SetAllowedHoursStart NOTIFY AllowedHoursStartChanged)
    Q_PROPERTY(int AllowedHoursEnd READ AllowedHoursEnd WRITE SetAllowedHoursEnd NOTIFY AllowedHoursEndChanged)
    Q_PROPERTY(QString AllowedHoursZoneLabel READ AllowedHoursZoneLabel NOTIFY AllowedHoursZoneLabelChanged)
    Q_PROPERTY(QString AllowedHoursOffsetNote READ AllowedHoursOffsetNote NOTIFY AllowedHoursOffsetNoteChanged)
    Q_PROPERTY(QString PreviewSummary READ PreviewSummary NOTIFY PreviewSummaryChanged)
    Q_PROPERTY(QString PreviewRun READ PreviewRun NOTIFY PreviewRunChanged)
    Q_PROPERTY(QString ExecutionCadenceText READ ExecutionCadenceText NOTIFY ExecutionCadenceTextChanged)
    // ---- Exit and survivor
    Q_PROPERTY(QString CloseModeKey READ CloseModeKey WRITE SetCloseModeKey NOTIFY CloseModeKeyChanged)
    Q_PROPERTY(bool IsCloseModeAutomatic READ IsCloseModeAutomatic NOTIFY IsCloseModeAutomaticChanged)
    Q_PROPERTY(bool MinHoldingEnabled READ MinHoldingEnabled WRITE SetMinHoldingEnabled NOTIFY MinHoldingEnabledChanged)
    Q_PROPERTY(int MinHoldingMinutes READ MinHoldingMinutes WRITE SetMinHoldingMinutes NOTIFY MinHoldingMinutesChanged)
    Q_PROPERTY(bool MinProfitEnabled READ MinProfitEnabled WRITE SetMinProfitEnabled NOTIFY MinProfitEnabledChanged)
    Q_PROPERTY(QString MinProfitAmount READ MinProfitAmountText WRITE SetMinProfitAmountText NOTIFY MinProfitAmountChanged)
    Q_PROPERTY(QString CloseProfitAmountMin READ CloseProfitAmountMin CONSTANT)
    Q_PROPERTY(QString CloseProfitAmountMax READ CloseProfitAmountMax CONSTANT)
    Q_PROPERTY(QString CloseOrdersKey READ CloseOrdersKey WRITE SetCloseOrdersKey NOTIFY CloseOrdersKeyChanged)
    Q_PROPERTY(QString PreviewExit READ PreviewExit NOTIFY PreviewExitChanged)
    Q_PROPERTY(QString ExitPolicyLabel READ ExitPolicyLabel NOTIFY ExitPolicyLabelChanged)
    Q_PROPERTY(QString SurvivorModeKey READ SurvivorModeKey WRITE SetSurvivorModeKey NOTIFY SurvivorModeKeyChanged)
    Q_PROPERTY(bool IsSurvivorModifyTpSl READ IsSurvivorModifyTpSl NOTIFY IsSurvivorModifyTpSlChanged)
    Q_PROPERTY(bool SurvivorTpEnabled READ SurvivorTpEnabled WRITE SetSurvivorTpEnabled NOTIFY SurvivorTpEnabledChanged)
    Q_PROPERTY(QString SurvivorTpPoints READ SurvivorTpPointsText WRITE SetSurvivorTpPointsText NOTIFY SurvivorTpPointsChanged)
    Q_PROPERTY(bool SurvivorSlEnabled READ SurvivorSlEnabled WRITE SetSurvivorSlEnabled NOTIFY SurvivorSlEnabledChanged)
    Q_PROPERTY(QString SurvivorSlPoints READ SurvivorSlPointsText WRITE SetSurvivorSlPointsText NOTIFY SurvivorSlPointsChanged)
    // ---- Risk guards
    Q_PROPERTY(int MarketMaxQuoteTimeDiffMs READ MarketMaxQuoteTimeDiffMs WRITE SetMarketMaxQuoteTimeDiffMs NOTIFY MarketMaxQuoteTimeDiffMsChanged)
    Q_PROPERTY(int LatencyBudget READ LatencyBudget WRITE SetLatencyBudget NOTIFY LatencyBudgetChanged)
    Q_PROPERTY(QString MarketMaxSpreadPoints READ MarketMaxSpreadPointsText WRITE SetMarketMaxSpreadPointsText NOTIFY MarketMaxSpreadPointsChanged)
    Q_PROPERTY(bool MarketBasisJumpEnabled READ MarketBasisJumpEnabled WRITE SetMarketBasisJumpEnabled NOTIFY MarketBasisJumpEnabledChanged)
    Q_PROPERTY(QString MarketMaxBasisJumpPoints READ MarketMaxBasisJumpPointsText WRITE SetMarketMaxBasisJumpPointsText NOTIFY MarketMaxBasisJumpPointsChanged)
    // ---- Backup leg C
    Q_PROPERTY(int BackupTriggerDelaySeconds READ BackupTriggerDelaySeconds WRITE SetBackupTriggerDelaySeconds NOTIFY BackupTriggerDelaySecondsChanged)
    Q_PROPERTY(QString BackupDirectionModeKey READ BackupDirectionModeKey WRITE SetBackupDirectionModeKey NOTIFY BackupDirectionModeKeyChanged)
    Q_PROPERTY(bool IsBackupDirectionFixed READ IsBackupDirectionFixed NOTIFY IsBackupDirectionFixedChanged)
    Q_PROPERTY(QString BackupFixedDirectionKey READ BackupFixedDirectionKey WRITE SetBackupFixedDirectionKey NOTIFY BackupFixedDirectionKeyChanged)
    Q_PROPERTY(bool BackupTpEnabled READ BackupTpEnabled WRITE SetBackupTpEnabled NOTIFY BackupTpEnabledChanged)
    Q_PROPERTY(QString BackupTakeProfitPoints READ BackupTakeProfitPointsText WRITE SetBackupTakeProfitPointsText NOTIFY BackupTakeProfitPointsChanged)
    Q_PROPERTY(bool BackupSlEnabled READ BackupSlEnabled WRITE SetBackupSlEnabled NOTIFY BackupSlEnabledChanged)
    Q_PROPERTY(QString BackupStopLossPoints READ BackupStopLossPointsText WRITE SetBackupStopLossPointsText NOTIFY BackupStopLossPointsChanged)
    // ---- Review and errors
    // The configuration Sign & start would run with the form as it is now; none while the
    // form cannot be built into one.
    std::optional<Norv::Vorerev::Engine::HedgingConfig> BuildConfig() const;
    // The review drawn from BuildConfig: the rules as they will run, the accounts' display
    // from the legs' rows.
    Controls::ReviewInput BuildReviewInput() const override;
    // Q_OBJECT ends in a private section and no public label comes before this line, so the review
    // overrides are private in this class. Outside callers reach them through the
    // Controls::IReviewSource interface, not through a wizard pointer.
    AppSettingsViewModel* ReviewSettings() const override { return m_settings; }
    // The list holds plain QObject pointers, so whoever keeps it longer than one call has to make
    // sure the objects still exist.
    QList<QObject*> ReviewNotifiers() const override;
    // The getters behind this property and the next one keep no cached result. Each read runs the
    // whole check again, so a read is never stale, but a binding reads again only after the NOTIFY
    // signal.
    Q_PROPERTY(QStringList ReviewBlockingIssues READ ReviewBlockingIssues NOTIFY ReviewBlockingIssuesChanged)
    Q_PROPERTY(bool HasReviewBlockingIssues READ HasReviewBlockingIssues NOTIFY HasReviewBlockingIssuesChanged)
    Q_PROPERTY(QString AuditProductLine READ AuditProductLine NOTIFY AuditProductLineChanged)
    Q_PROPERTY(QString AuditMarginLine READ AuditMarginLine NOTIFY AuditMarginLineChanged)
    Q_PROPERTY(QString ErrorMessage READ ErrorMessage WRITE SetErrorMessage NOTIFY ErrorMessageChanged)
    Q_PROPERTY(bool HasError READ HasError NOTIFY HasErrorChanged)
public:
    using Decimal = Norv::Base::Decimal;
    using StrategyCatalogItem = Norv::Vorerev::App::Services::StrategyCatalogItem;

    // The initial value of m_direction. Keys are compared by their exact text, so use this
    // constant instead of repeating the literal.
    static inline const QString DirectionAuto = QStringLiteral("auto");
    // One of the two trigger keys for the backup leg C. They are named here so that the options,
    // the selected events and the configuration can share one spelling.
    static inline const QString TriggerExecutionSetClosed = QStringLiteral("execution-set-closed");
    static inline const QString TriggerAccountStopOut = QStringLiteral("account-stop-out");

    // The eligible accounts are the session's bound accounts as they are now. ArgumentNullException
    // naming "settings", "session", "timeProvider" or "uiPost". The zone is the local one the
    // allowed hours are written in.
    StrategyWizardViewModel(AppSettingsViewModel* settings, StrategyCatalogItem catalog,
                            std::shared_ptr<Services::IGlobalSession> session,
                            std::shared_ptr<Norv::Base::ITimeProvider> timeProvider, std::shared_ptr<IUiPost> uiPost,
                            std::function<void()> cancelAction = {}, QTimeZone zone = QTimeZone::systemTimeZone(),
                            QObject* parent = nullptr);
    // Declared here and defined where LegWatch is complete. The unique_ptr elements of
    // m_legWatches need the full type to delete it, so a destructor defaulted in this header would
    // not compile.
    ~StrategyWizardViewModel() override;

    // ---- References and commands
    AppSettingsViewModel* Settings() const { return m_settings; }
    // Refers to the wizard's own copy, so the reference is good only as long as the wizard lives.
    const StrategyCatalogItem& Catalog() const { return m_catalog; }
    // The QVariant form exists for QML. The header of StrategyCatalogItem is included only outside
    // Q_MOC_RUN, so moc does not see that type when it reads the property declaration.
    QVariant CatalogValue() const;
    // The property is CONSTANT, so QML keeps the pointer from its first read. When the wizard
    // gains or loses a step, the rows have to change inside this same model, because a new model
    // would never reach the view.
    RowListModel* Steps() const { return m_steps; }
    // Hands out the base type, so callers can run and observe the command but do not depend on how
    // it is implemented.
    CommandBase* JumpToCommand() const;
    CommandBase* CancelCommand() const;
    CommandBase* BackCommand() const;
    CommandBase* NextCommand() const;
    CommandBase* ToggleLegCCommand() const;
    // Each leg has a typed getter for C++ and a QObject one for its property. Both return the same
    // slot, and the properties are CONSTANT, so a slot is changed in place and never replaced.
    WizardLegSlot* LegA() const { return m_legA; }
    QObject* LegAObject() const { return m_legA; }
    WizardLegSlot* LegB() const { return m_legB; }
    QObject* LegBObject() const { return m_legB; }
    // The slot is separate from the m_useLegC switch. Code that works on the legs in use has to
    // ask UseLegC first, because a pointer to this slot says nothing about whether the leg takes
    // part.
    WizardLegSlot* LegC() const { return m_legC; }
    QObject* LegCObject() const { return m_legC; }
    SymbolSpecCompareViewModel* SpecCompare() const { return m_specCompare; }
    // The opening, the entry quality guard and the closing each have a form of the same class, so
    // they share one set of fields and differ only in their values. Mixing up two of these getters
    // compiles without a warning.
    FailureProtectionFormViewModel* OpenFailureProtection() const { return m_openFailure; }
    QObject* OpenFailureProtectionObject() const { return m_openFailure; }
    FailureProtectionFormViewModel* EntryQualityFailureProtection() const { return m_entryQualityFailure; }
    QObject* EntryQualityFailureProtectionObject() const { return m_entryQualityFailure; }
    FailureProtectionFormViewModel* CloseFailureProtection() const { return m_closeFailure; }
    QObject* CloseFailureProtectionObject() const { return m_closeFailure; }
    const QList<Controls::CheckboxOption*>& BackupTriggerOptions() const { return m_triggerOptions; }
    // Copies the options into a new list of QObject pointers, because QList<CheckboxOption*> does
    // not convert to QList<QObject*> even though its elements do. The copy holds the same option
    // objects.
    QList<QObject*> BackupTriggerOptionsList() const;
    Controls::KeyList* BackupTriggerEvents() const { return m_triggerEvents; }

    // ---- Steps and navigation
    int StepIndex() const { return m_stepIndex; }
    // Any position; outside the list no step is current.
    void SetStepIndex(int value);
    // Unset when StepIndex points at no step, so test it before taking the value. The IsStep…
    // getters then have no kind to match.
    std::optional<WizardStepKind> CurrentStepKind() const;
    int FurthestStepIndex() const { return m_furthestStep; }
    // The TradingAccounts step, despite the name. These getters ask for the kind of step and not
    // for a position, because the list has five or six entries: the last index is 4 without the
    // backup step and 5 with it, so a fixed number would name the wrong step in one of the two
    // cases.
    bool IsStepVorerevAccounts() const { return IsStep(WizardStepKind::TradingAccounts); }
    bool IsStepEntry() const { return IsStep(WizardStepKind::Entry); }
    bool IsStepExitSurvivor() const { return IsStep(WizardStepKind::ExitSurvivor); }
    bool IsStepRiskGuards() const { return IsStep(WizardStepKind::RiskGuards); }
    bool IsStepBackupC() const { return IsStep(WizardStepKind::BackupLegC); }
    bool IsStepReview() const { return IsStep(WizardStepKind::Review); }
    bool IsLastStep() const;
    QString NextLabel() const;
    QString ProgressLabel() const;
    bool CanAdvance() const;
    // Derived from the list and not stored, so it cannot disagree with FieldIssueText. While two
    // fields are wrong, correcting one still leaves this true.
    bool HasFieldIssues() const { return !m_fieldIssues.empty(); }
    QString FieldIssueText() const;
    // A field's report of its text: an empty message says the text is a value again. While
    // any field holds text that is no value, no step goes on and nothing starts, so the
    // configuration never takes a value the user did not type.
    Q_INVOKABLE void SetFieldIssue(const QString& field, const QString& label, const QString& message);
    // Whether the step of that kind may be left forwards (accounts and entry check their inputs).
    bool CanLeave(WizardStepKind kind) const;

    // ---- Trading accounts
    bool UseLegC() const { return m_useLegC; }
    void SetUseLegC(bool value);
    // A reference to the stored list, which changes when the list is refreshed. Copy it before
    // doing anything that could touch the legs.
    const QStringList& LegCDisabledAccountIds() const { return m_legCDisabledIds; }
    bool ShowSameBrokerWarn() const;
    bool ShowProductMismatchWarn() const;
    QString Product() const;
    bool SameProduct() const;
    // Folds the product comparison into two states. Any other value of ProductSpecState cannot
    // come from here, and because the state rests on SameProduct alone, whatever changes
    // SameProduct also has to announce ProductState.
    ProductSpecState ProductState() const { return SameProduct() ? ProductSpecState::Ok : ProductSpecState::Bad; }
    // The lot texts live in the slots and the wizard keeps no copy. A lot edited in a slot
    // therefore needs the wizard's own signal as well, or bindings on this property keep the old
    // text.
    QString LegALotText() const { return m_legA->LotText(); }
    QString LegBLotText() const { return m_legB->LotText(); }
    QString LegCLotText() const { return m_legC->LotText(); }
    // What the broker of each leg in use would refuse of its lot (minimum, maximum, step), one
    // translated line each; empty while a leg's symbol details are not known.
    QStringList LotBrokerIssues() const;
    QString LotBrokerIssueText() const;
    // Why a leg's symbol was cleared: the account it moved to does not offer it.
    QString SymbolNoticeText() const;

    // ---- Entry
    const QString& Direction() const { return m_direction; }
    // Takes a key such as DirectionAuto, not a label. Labels depend on the language, so storing
    // one would break comparisons after a language change.
    void SetDirection(const QString& value);
    QString DirectionLabel() const;
    // The label of a direction key.
    static QString DirectionLabelOf(const QString& key);
    // The Decimal getter and setter serve C++ callers, while the Text pair below them serves the
    // QML property of the same name. Both work on one field, so a change through either is a
    // change of the property.
    const Decimal& EntryMin() const { return m_entryMin; }
    void SetEntryMin(const Decimal& value);
    const Decimal& EntryMax() const { return m_entryMax; }
    void SetEntryMax(const Decimal& value);
    QString EntryMinText() const { return Invariant(m_entryMin); }
    void SetEntryMinText(const QString& value);
    QString EntryMaxText() const { return Invariant(m_entryMax); }
    void SetEntryMaxText(const QString& value);
    // The limits are text, like the values they limit. They bound each end of the band by itself
    // and do not compare the two: with EntryMax at 500, an EntryMin of 600 lies inside -5000 to
    // 5000 and still inverts the band, which is what EntryBandIssue is for.
    QString EntryBasisPointsMin() const { return QStringLiteral("-5000"); }
    QString EntryBasisPointsMax() const { return QStringLiteral("5000"); }
    QString EntryBandText() const;
    // Works on the two values it is given and not on the stored band, so it can also word a band
    // that is not, or not yet, the one in the form.
    QString BandText(const Decimal& min, const Decimal& max) const;
    // Why the entry step cannot be left while the band is inverted; empty otherwise.
    QString EntryBandIssue() const;
    QString EntrySpreadEffectivePointHint() const;
    bool EntryQualityGuardEnabled() const { return m_guardEnabled; }
    void SetEntryQualityGuardEnabled(bool value);
    const Decimal& MinEffectiveEdgePoints() const { return m_minEdge; }
    void SetMinEffectiveEdgePoints(const Decimal& value);
    QString MinEffectiveEdgePointsText() const { return Invariant(m_minEdge); }
    void SetMinEffectiveEdgePointsText(const QString& value);
    QString EntryQualityMinEffectiveEdgePointsMin() const { return QStringLiteral("-5000"); }
    // The floor may not exceed the lower end of the entry band, so its upper limit moves with
    // EntryMin. With the initial values the limit is 30 and the floor of 15 fits; if EntryMin goes
    // down to 10, the limit becomes 10 and 15 lies above it. A change of EntryMin therefore has to
    // announce this property too.
    QString EntryQualityMinEffectiveEdgePointsMax() const { return EntryMinText(); }
    QString EntryQualityGuardSummaryText() const;
    bool AutoExecute() const { return m_autoExecute; }
    // Announces AutoExecute, then ManualExecute, ExecutionModeHint, ExecutionModeText, AutoExecuteKey.
    void SetAutoExecute(bool value);
    // The exact opposite of AutoExecute with no field of its own, so the two can never both be
    // true.
    bool ManualExecute() const { return !m_autoExecute; }
    // Gives the switch a key form for controls that select by key. The text equals that of
    // DirectionAuto, but the two keys belong to different settings and should not be interchanged.
    QString AutoExecuteKey() const { return m_autoExecute ? QStringLiteral("auto") : QStringLiteral("manual"); }
    void SetAutoExecuteKey(const QString& value);
    QString ExecutionModeText() const;
    const QString& ExecutionModeKey() const { return m_executionModeKey; }
    void SetExecutionModeKey(const QString& value);
    // Fixed and finite are not opposites. The key "single" makes both false, "fixed" makes both
    // true, and any other key gives finite without fixed.
    bool IsExecutionModeFixed() const { return m_executionModeKey == QLatin1String("fixed"); }
    // Tests for everything that is not "single", so a newly added mode counts as finite without a
    // change here. Check that this is right before adding a mode that runs without an end.
    bool IsExecutionModeFinite() const { return m_executionModeKey != QLatin1String("single"); }
    int Executions() const { return m_executions; }
    void SetExecutions(int value);
    int ExecutionIntervalSeconds() const { return m_intervalSeconds; }
    void SetExecutionIntervalSeconds(int value);
    int AllowedHoursStart() const { return m_allowedHoursStart; }
    // The texts that depend on the hour are refreshed only if the hour really changed. Both hours
    // are local ones, and the conversion to UTC is left to the moment it is needed.
    void SetAllowedHoursStart(int value) {
        if (SetProperty(m_allowedHoursStart, value, "AllowedHoursStart")) RefreshAllowedHoursZone();
    }
    int AllowedHoursEnd() const { return m_allowedHoursEnd; }
    // The end hour needs the same refresh as the start hour, since the UTC window is made of both.
    void SetAllowedHoursEnd(int value) {
        if (SetProperty(m_allowedHoursEnd, value, "AllowedHoursEnd")) RefreshAllowedHoursZone();
    }
    // The local zone's offset the conversion to UTC uses now, daylight saving included
    // ("UTC-4", "UTC+5:30").
    QString AllowedHoursZoneLabel() const;
    // Empty while the offset is whole hours; otherwise says so and names the UTC window sent.
    QString AllowedHoursOffsetNote() const;
    // The UTC window the configuration gets, "04:00–16:00 UTC".
    QString AllowedHoursUtcWindow() const;
    QString PreviewSummary() const;
    QString PreviewRun() const;
    // The cadence as the review states it: "N times · 5 sets, 10 s apart".
    QString ExecutionCadenceText() const;

    // ---- Exit and survivor
    const QString& CloseModeKey() const { return m_closeModeKey; }
    void SetCloseModeKey(const QString& value);
    // Derived from the key, so a change of CloseModeKey has to announce this property as well. Any
    // key other than "automatic" gives false.
    bool IsCloseModeAutomatic() const { return m_closeModeKey == QLatin1String("automatic"); }
    bool MinHoldingEnabled() const { return m_minHoldingEnabled; }
    void SetMinHoldingEnabled(bool value);
    int MinHoldingMinutes() const { return m_minHoldingMinutes; }
    void SetMinHoldingMinutes(int value);
    bool MinProfitEnabled() const { return m_minProfitEnabled; }
    void SetMinProfitEnabled(bool value);
    const Decimal& MinProfitAmount() const { return m_minProfit; }
    void SetMinProfitAmount(const Decimal& value);
    QString MinProfitAmountText() const { return Invariant(m_minProfit); }
    void SetMinProfitAmountText(const QString& value);
    // The lower limit is negative, so a profit threshold below zero is a valid entry and zero is
    // an ordinary value, not a sign for "off". MinProfitEnabled is the switch.
    QString CloseProfitAmountMin() const { return QStringLiteral("-100000"); }
    QString CloseProfitAmountMax() const { return QStringLiteral("100000"); }
    const QString& CloseOrdersKey() const { return m_closeOrdersKey; }
    // The inline setters that call just SetProperty or SetDecimal announce their own property and
    // nothing else. If a label or preview starts to depend on such a field, its setter has to
    // announce that name too, or the view keeps showing the old text.
    void SetCloseOrdersKey(const QString& value) { SetProperty(m_closeOrdersKey, value, "CloseOrdersKey"); }
    QString PreviewExit() const;
    // The deposit currency of leg A's account, else leg B's, as the account last reported it;
    // empty while neither is known.
    QString ProfitCurrency() const;
    QString ExitPolicyLabel() const;
    const QString& SurvivorModeKey() const { return m_survivorModeKey; }
    void SetSurvivorModeKey(const QString& value);
    // True for "modify-tpsl" alone. The initial key is "immediate", so the take profit and stop
    // loss fields below already hold values before this mode is chosen.
    bool IsSurvivorModifyTpSl() const { return m_survivorModeKey == QLatin1String("modify-tpsl"); }
    bool SurvivorTpEnabled() const { return m_survivorTpEnabled; }
    // Touches the switch and leaves the points alone, so switching off and on again brings back
    // the distance the user had entered. The stop loss pair works the same way.
    void SetSurvivorTpEnabled(bool value) { SetProperty(m_survivorTpEnabled, value, "SurvivorTpEnabled"); }
    const Decimal& SurvivorTpPoints() const { return m_survivorTpPoints; }
    // Decimals go through SetDecimal, whose last argument is the property name and not the field
    // name. The compiler cannot check that text, so a renamed property has to be renamed here by
    // hand.
    void SetSurvivorTpPoints(const Decimal& value) { SetDecimal(m_survivorTpPoints, value, "SurvivorTpPoints"); }
    QString SurvivorTpPointsText() const { return Invariant(m_survivorTpPoints); }
    void SetSurvivorTpPointsText(const QString& value);
    bool SurvivorSlEnabled() const { return m_survivorSlEnabled; }
    void SetSurvivorSlEnabled(bool value) { SetProperty(m_survivorSlEnabled, value, "SurvivorSlEnabled"); }
    const Decimal& SurvivorSlPoints() const { return m_survivorSlPoints; }
    void SetSurvivorSlPoints(const Decimal& value) { SetDecimal(m_survivorSlPoints, value, "SurvivorSlPoints"); }
    QString SurvivorSlPointsText() const { return Invariant(m_survivorSlPoints); }
    void SetSurvivorSlPointsText(const QString& value);

    // ---- Risk guards
    int MarketMaxQuoteTimeDiffMs() const { return m_maxQuoteTimeDiffMs; }
    // The property name and the field name differ: the field is m_maxQuoteTimeDiffMs, and the text
    // passed on has to stay the name declared with Q_PROPERTY.
    void SetMarketMaxQuoteTimeDiffMs(int value) { SetProperty(m_maxQuoteTimeDiffMs, value, "MarketMaxQuoteTimeDiffMs"); }
    int LatencyBudget() const { return m_latencyBudget; }
    void SetLatencyBudget(int value) { SetProperty(m_latencyBudget, value, "LatencyBudget"); }
    const Decimal& MarketMaxSpreadPoints() const { return m_maxSpreadPoints; }
    void SetMarketMaxSpreadPoints(const Decimal& value) { SetDecimal(m_maxSpreadPoints, value, "MarketMaxSpreadPoints"); }
    QString MarketMaxSpreadPointsText() const { return Invariant(m_maxSpreadPoints); }
    void SetMarketMaxSpreadPointsText(const QString& value);
    bool MarketBasisJumpEnabled() const { return m_basisJumpEnabled; }
    // Changes only whether the jump limit applies. The limit itself stays in m_maxBasisJumpPoints,
    // so it survives being switched off.
    void SetMarketBasisJumpEnabled(bool value) { SetProperty(m_basisJumpEnabled, value, "MarketBasisJumpEnabled"); }
    const Decimal& MarketMaxBasisJumpPoints() const { return m_maxBasisJumpPoints; }
    void SetMarketMaxBasisJumpPoints(const Decimal& value) {
        SetDecimal(m_maxBasisJumpPoints, value, "MarketMaxBasisJumpPoints");
    }
    QString MarketMaxBasisJumpPointsText() const { return Invariant(m_maxBasisJumpPoints); }
    void SetMarketMaxBasisJumpPointsText(const QString& value);

    // ---- Backup leg C
    int BackupTriggerDelaySeconds() const { return m_triggerDelaySeconds; }
    void SetBackupTriggerDelaySeconds(int value) { SetProperty(m_triggerDelaySeconds, value, "BackupTriggerDelaySeconds"); }
    const QString& BackupDirectionModeKey() const { return m_backupDirectionModeKey; }
    void SetBackupDirectionModeKey(const QString& value);
    // Tells whether BackupFixedDirectionKey counts. With the initial mode "follow-profitable" this
    // is false although the fixed key already says "buy", so reading the fixed key without asking
    // here first would take a direction the user did not choose.
    bool IsBackupDirectionFixed() const { return m_backupDirectionModeKey == QLatin1String("fixed"); }
    const QString& BackupFixedDirectionKey() const { return m_backupFixedDirectionKey; }
    // Keeps the key whatever the direction mode is, so a choice made earlier is still there when
    // the user returns to "fixed".
    void SetBackupFixedDirectionKey(const QString& value) {
        SetProperty(m_backupFixedDirectionKey, value, "BackupFixedDirectionKey");
    }
    bool BackupTpEnabled() const { return m_backupTpEnabled; }
    // Works like the survivor's switches: the points keep their value while the switch is off, so
    // a reader has to look at both before using the distance.
    void SetBackupTpEnabled(bool value) { SetProperty(m_backupTpEnabled, value, "BackupTpEnabled"); }
    const Decimal& BackupTakeProfitPoints() const { return m_backupTpPoints; }
    void SetBackupTakeProfitPoints(const Decimal& value) { SetDecimal(m_backupTpPoints, value, "BackupTakeProfitPoints"); }
    QString BackupTakeProfitPointsText() const { return Invariant(m_backupTpPoints); }
    void SetBackupTakeProfitPointsText(const QString& value);
    bool BackupSlEnabled() const { return m_backupSlEnabled; }
    void SetBackupSlEnabled(bool value) { SetProperty(m_backupSlEnabled, value, "BackupSlEnabled"); }
    const Decimal& BackupStopLossPoints() const { return m_backupSlPoints; }
    void SetBackupStopLossPoints(const Decimal& value) { SetDecimal(m_backupSlPoints, value, "BackupStopLossPoints"); }
    QString BackupStopLossPointsText() const { return Invariant(m_backupSlPoints); }
    void SetBackupStopLossPointsText(const QString& value);

    // ---- Review and errors
    // The lines that keep the wizard from starting, in the order the review shows them.
    Q_INVOKABLE QStringList BuildReviewBlockingIssues() const;
    // Builds the list anew at each call. Code that needs both the lines and the question whether
    // there are any should call once and test the result, since HasReviewBlockingIssues builds the
    // whole list again just to see if it is empty.
    QStringList ReviewBlockingIssues() const { return BuildReviewBlockingIssues(); }
    bool HasReviewBlockingIssues() const { return !BuildReviewBlockingIssues().isEmpty(); }
    QString AuditProductLine() const;
    QString AuditMarginLine() const;
    const QString& ErrorMessage() const { return m_errorMessage; }
    // HasError is derived from this text, so an empty message is the way to clear the error, and a
    // change has to announce both properties.
    void SetErrorMessage(const QString& value);
    bool HasError() const { return !m_errorMessage.isEmpty(); }

    // The UTC hour of a local hour of the wizard's zone as its offset is now, in whole hours
    // truncated toward zero; 0 to 23 for any input.
    Q_INVOKABLE int LocalToUtcHour(int hour) const;
    // The local hour of a stored UTC hour, the inverse of LocalToUtcHour.
    int UtcToLocalHour(int hour) const;

    // ---- Start and stored configurations
    using StartedCallback = std::function<void(const std::string& instanceId)>;
    // What a start needs beyond the form: the alert that lists an account check's issues, the
    // callback that takes the new instance's id, and the log of the engine's warnings. Each may
    // be none.
    void SetStartServices(std::shared_ptr<Dialogs::IModalAlertService> alerts, StartedCallback started,
                          std::shared_ptr<Norv::Base::ILogger> log = {});
    // Puts a stored configuration into the form (restart): hours back to local, minutes from
    // seconds, switches from their points. Leg accounts that are no longer bound stay empty and
    // are named in ErrorMessage.
    void LoadConfiguration(const Norv::Vorerev::Engine::HedgingConfig& config);
    // The form as it is now, for one build of the configuration.
    WizardForm SnapshotForm() const;
    // While a start runs, nothing navigates, cancels or starts again; after a success nothing
    // starts again.
    bool IsStarting() const { return m_isStarting; }
    // Tells a finished success from a running start: IsStarting covers only the time of the
    // attempt, while this covers the time after it went well.
    bool HasStarted() const { return m_hasStarted; }

signals:
    // Each property declared with NOTIFY needs its signal here under exactly that name, or moc
    // rejects the class. The property signals carry no value, so a receiver reads the property
    // again and sees the state at that moment, which may already be newer than the change that
    // raised the signal.
    void StepIndexChanged();
    void IsStepVorerevAccountsChanged();
    void IsStepEntryChanged();
    void IsStepExitSurvivorChanged();
    void IsStepRiskGuardsChanged();
    void IsStepBackupCChanged();
    void IsStepReviewChanged();
    void IsLastStepChanged();
    void NextLabelChanged();
    void ProgressLabelChanged();
    void CanAdvanceChanged();
    void HasFieldIssuesChanged();
    void FieldIssueTextChanged();
    void UseLegCChanged();
    void LegCDisabledAccountIdsChanged();
    void ShowSameBrokerWarnChanged();
    void ShowProductMismatchWarnChanged();
    void ProductChanged();
    void SameProductChanged();
    void ProductStateChanged();
    void LegALotTextChanged();
    void LegBLotTextChanged();
    void LegCLotTextChanged();
    void LotBrokerIssuesChanged();
    void CatalogChanged();
    void LotBrokerIssueTextChanged();
    void DirectionChanged();
    void DirectionLabelChanged();
    void EntryMinChanged();
    void EntryMaxChanged();
    void EntryBandTextChanged();
    void EntryBandIssueChanged();
    void SymbolNoticeTextChanged();
    void EntrySpreadEffectivePointHintChanged();
    void EntryQualityGuardEnabledChanged();
    void MinEffectiveEdgePointsChanged();
    void EntryQualityMinEffectiveEdgePointsMaxChanged();
    void EntryQualityGuardSummaryTextChanged();
    void AutoExecuteChanged();
    void ManualExecuteChanged();
    void AutoExecuteKeyChanged();
    void ExecutionModeTextChanged();
    void ExecutionModeKeyChanged();
    void IsExecutionModeFixedChanged();
    void IsExecutionModeFiniteChanged();
    void ExecutionsChanged();
    void ExecutionIntervalSecondsChanged();
    void AllowedHoursStartChanged();
    void AllowedHoursEndChanged();
    void AllowedHoursZoneLabelChanged();
    void AllowedHoursOffsetNoteChanged();
    void PreviewSummaryChanged();
    void PreviewRunChanged();
    void ExecutionCadenceTextChanged();
    void CloseModeKeyChanged();
    void IsCloseModeAutomaticChanged();
    void MinHoldingEnabledChanged();
    void MinHoldingMinutesChanged();
    void MinProfitEnabledChanged();
    void MinProfitAmountChanged();
    void CloseOrdersKeyChanged();
    void PreviewExitChanged();
    void ExitPolicyLabelChanged();
    void SurvivorModeKeyChanged();
    void IsSurvivorModifyTpSlChanged();
    void SurvivorTpEnabledChanged();
    void SurvivorTpPointsChanged();
    void SurvivorSlEnabledChanged();
    void SurvivorSlPointsChanged();
    void MarketMaxQuoteTimeDiffMsChanged();
    void LatencyBudgetChanged();
    void MarketMaxSpreadPointsChanged();
    void MarketBasisJumpEnabledChanged();
    void MarketMaxBasisJumpPointsChanged();
    void BackupTriggerDelaySecondsChanged();
    void BackupDirectionModeKeyChanged();
    void IsBackupDirectionFixedChanged();
    void BackupFixedDirectionKeyChanged();
    void BackupTpEnabledChanged();
    void BackupTakeProfitPointsChanged();
    void BackupSlEnabledChanged();
    void BackupStopLossPointsChanged();
    void ReviewBlockingIssuesChanged();
    void HasReviewBlockingIssuesChanged();
    void AuditProductLineChanged();
    void AuditMarginLineChanged();
    void ErrorMessageChanged();
    void HasErrorChanged();
    // After each start attempt has ended, whatever its outcome.
    void StartSettled();

private:
    // Left incomplete so that this header does not depend on how an account is watched. It can be
    // held by unique_ptr and passed by reference here, but creating or destroying one needs its
    // definition.
    struct LegWatch;
    // What a leg's account last reported of itself.
    struct LegFigures {
        QString Currency;  // empty while the broker has not said
        // Counted in the currency beside it, so amounts of two legs can be compared or added only
        // if their currencies are the same.
        Norv::Base::Decimal FreeMargin;
        // Compares member by member: two reports are equal only when both the currency and the
        // free margin match, so a change of either one counts as new figures.
        bool operator==(const LegFigures&) const = default;
    };

    // The one way a decimal becomes property text. Passing text avoids QML's number type, which is
    // a binary double: a value such as 0.1 has no exact double, while its text stays as it is.
    static QString Invariant(const Decimal& value) { return QString::fromStdString(value.ToString()); }
    bool IsStep(WizardStepKind kind) const;
    // Returns a bool, as SetProperty does for the allowed hours, so a setter with dependent
    // properties can announce them only after a real change. The inline setters above have no
    // dependents to announce and ignore the result.
    bool SetDecimal(Decimal& field, const Decimal& value, const char* name);
    // Takes a key and not the text itself, so a label is looked up when it is needed and can
    // follow a change of language.
    QString Text(const char* key) const;
    QString Format(const char* key, std::initializer_list<Norv::Base::FormatArg> args) const;
    QString AppendPointUnit(const QString& text) const;
    Controls::ExitRule CurrentExitRule() const;
    // Whether the leg's account lists the symbol; unset while that is not known.
    std::optional<bool> LegOffers(const WizardLegSlot& leg, const QString& symbol) const;
    // The leg's account as the user knows it: "Server #login".
    QString AccountLabel(const WizardLegSlot& leg) const;
    // The pointer serves as the key of m_symbolNotices, so it has to be one of the wizard's own
    // slots and not a copy of one.
    void SetSymbolNotice(const WizardLegSlot* leg, const QString& notice);
    void ApplyLegFigures(const WizardLegSlot* leg, const LegFigures& figures);
    // Unset is different from zero. Zero is a known amount, while unset means there is nothing to
    // calculate with, so a caller has to leave out the comparison and must not put 0 in its place.
    std::optional<Norv::Base::Decimal> LegMarginNeeded(const WizardLegSlot& leg) const;
    // A free margin of zero is a real figure that can fall short, whereas an unset one says
    // nothing about the account. Compare it with LegMarginNeeded only when both are set.
    std::optional<Norv::Base::Decimal> LegFreeMargin(const WizardLegSlot& leg) const;
    Controls::Cadence CurrentCadence() const;
    QString LegIssue(const WizardLegSlot& leg) const;
    // Unset while the symbol's details are not known. The lot checks then have no limits to test
    // against, so no issue reported does not mean the broker would accept the lot.
    std::optional<Norv::Vorerev::Platforms::Abstractions::PlatformSymbolInfo> LegSymbolInfo(const WizardLegSlot& leg) const;
    QStringList LegLotBrokerIssues(const WizardLegSlot& leg) const;
    QString IssueLine(const Norv::Vorerev::Engine::Deciders::ConfigValidationIssue& issue) const;
    // Counted in seconds because not every zone is a whole number of hours away. At UTC+5:30 this
    // is 19800, which truncates to 5 hours, so local 9 becomes UTC 4. At UTC-3:30 it is -12600,
    // which truncates to -3 and not -4, so local 22 gives 25 and wraps to UTC 1.
    int OffsetSecondsNow() const;
    // Called by both hour setters although neither moves the offset, because the note for a zone
    // with a broken hour names the UTC window, and that changes with the hours.
    void RefreshAllowedHoursZone();

    void BuildEligibleAccounts();
    void BuildTriggerOptions();
    // Kept apart from BuildTriggerOptions because the options property is CONSTANT. QML holds on
    // to the option objects it read first, so a new language has to change their texts in place;
    // new objects would leave the view with the old ones.
    void RetextTriggerOptions();
    void RebuildSteps();
    void RefreshStepStates();
    // The flag separates two cases. Adding or removing the backup step can change what kind of
    // step stands at the current position, or whether it is the last, while StepIndex keeps its
    // number.
    void AnnounceStepChange(bool indexChanged);
    void EnsureBackupCStepPresent();
    void RefreshDerived();
    // Each leg's lot box is checked against its broker's limits, and a lot that is no lot
    // holds the wizard like any field.
    void RefreshLegLotLimits();
    void ReportLotInputIssue(const WizardLegSlot& leg);
    void RefreshClosePolicyText();
    void RefreshNavigationCommands();
    void RefreshReviewChecks();
    // Needed because the floor's upper limit is EntryMin: a floor that was valid when entered can
    // end up above the band's lower end after a later edit of the band.
    void ClampEntryQualityFloorIfEnabled();
    void RefreshLegCDisabledAccountIds(bool clear);
    void OnLegChanged(WizardLegSlot* leg, const QString& name);
    void WatchLegAccount(WizardLegSlot* leg);
    // Reads the watched account's figures once, for an account that sends no update.
    void StartLegFiguresRead(LegWatch& watch, Services::IGlobalSession::PlatformPtr platform);
    // The platform pointer and the stop token are taken by value on purpose. A coroutine copies
    // such parameters into its frame, so they outlive the caller's statement, while references
    // could dangle after the first suspension. The leg is a plain pointer with no such protection,
    // so after each wait the token has to be looked at before the leg is used.
    QCoro::Task<void> ReadLegFiguresAsync(WizardLegSlot* leg, Services::IGlobalSession::PlatformPtr platform,
                                          std::stop_token token);
    void RefreshAvailableSymbols(WizardLegSlot* leg);
    void ApplySpecCompare();
    void OnLanguageChanged();
    void Clear(const QVariant& key);
    void Next();
    // Gives control back to the event loop at each wait, so clicks and account updates can arrive
    // in the middle of a start. That is why m_isStarting exists and why the form should not be
    // read a second time after a wait.
    QCoro::Task<void> StartAsync();
    void Back();
    // The index arrives from QML as a QVariant, so it has to be converted before CanJumpTo can
    // judge it as an int.
    void JumpTo(const QVariant& index);
    bool CanJumpTo(int index) const;

    // A plain pointer that keeps nothing alive, unlike the shared services below, so the settings
    // have to outlive the wizard.
    AppSettingsViewModel* m_settings;
    StrategyCatalogItem m_catalog;
    std::shared_ptr<Services::IGlobalSession> m_session;
    std::shared_ptr<Norv::Base::ITimeProvider> m_timeProvider;
    std::shared_ptr<IUiPost> m_uiPost;
    // Empty by default. Calling an empty std::function throws std::bad_function_call, so test it
    // before the call.
    std::function<void()> m_cancelAction;
    // Fixed when the wizard is built, but only the zone and not its offset. The offset is asked
    // for the current time, so a daylight saving change while the wizard is open shifts the UTC
    // hours and leaves the local ones as entered.
    QTimeZone m_zone;
    // Cleared when the wizard goes, so posted platform updates find nothing to do.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    RowListModel* m_steps = nullptr;
    // Gives C++ typed access to the rail's rows. It has to match m_steps in content and order,
    // since a step position is used as an index.
    QList<StepRailItem*> m_stepRows;
    RelayCommand* m_jumpToCommand = nullptr;
    RelayCommand* m_cancelCommand = nullptr;
    RelayCommand* m_backCommand = nullptr;
    RelayCommand* m_nextCommand = nullptr;
    RelayCommand* m_toggleLegCCommand = nullptr;
    // The only command here without a getter or property, so QML cannot reach it by way of the
    // wizard itself.
    RelayCommand* m_clearCommand = nullptr;
    // The addresses of the three slots are the keys of m_legFigures and m_symbolNotices. Replacing
    // a slot would leave entries under the old address, so a slot has to stay the same object as
    // long as the wizard lives.
    WizardLegSlot* m_legA = nullptr;
    WizardLegSlot* m_legB = nullptr;
    WizardLegSlot* m_legC = nullptr;
    SymbolSpecCompareViewModel* m_specCompare = nullptr;
    FailureProtectionFormViewModel* m_openFailure = nullptr;
    FailureProtectionFormViewModel* m_entryQualityFailure = nullptr;
    FailureProtectionFormViewModel* m_closeFailure = nullptr;
    QList<Controls::CheckboxOption*> m_triggerOptions;
    Controls::KeyList* m_triggerEvents = nullptr;
    // Each watch is allocated on its own, so its address stays the same when the vector grows.
    // That matters because StartLegFiguresRead works on a reference to one of them.
    std::vector<std::unique_ptr<LegWatch>> m_legWatches;
    // What each leg's account last reported of itself.
    std::map<const WizardLegSlot*, LegFigures> m_legFigures;
    // Why a leg's symbol was cleared, until the leg has a symbol again.
    std::map<const WizardLegSlot*, QString> m_symbolNotices;

    // One field's complaint, where Field identifies the field and Label and Message are the words
    // for the user. If EntryMin and EntryMax both report a message there are two entries; an empty
    // message from EntryMin then leaves one, and the wizard stays held until EntryMax is a value
    // again.
    struct FieldIssue {
        QString Field;
        QString Label;
        QString Message;
    };
    // In the order the fields first reported.
    std::vector<FieldIssue> m_fieldIssues;
    // A position in the current step list and not a WizardStepKind. The same number can stand for
    // a different step once the backup step comes or goes.
    int m_stepIndex = 0;
    int m_furthestStep = 0;
    // Off at first, so a new wizard begins with five steps.
    bool m_useLegC = false;
    QStringList m_legCDisabledIds;

    QString m_direction = DirectionAuto;
    // The initial values fit together: the band of 30 to 500 is not inverted, and the guard's
    // floor of 15 lies below its lower end. Keep that relation when changing one of them, or a new
    // wizard opens with an issue the user did not cause.
    Decimal m_entryMin{30};
    Decimal m_entryMax{500};
    bool m_guardEnabled = false;
    Decimal m_minEdge{15};
    bool m_autoExecute = true;
    QString m_executionModeKey = QStringLiteral("single");
    int m_executions = 1;
    int m_intervalSeconds = 10;
    // Both hours are stored in the wizard's local zone, as the user sees them. Only the
    // configuration uses UTC, so code that copies them elsewhere has to convert with
    // LocalToUtcHour first.
    int m_allowedHoursStart = 0;
    int m_allowedHoursEnd = 0;

    QString m_closeModeKey = QStringLiteral("automatic");
    bool m_minHoldingEnabled = true;
    // Minutes here, but seconds in the stored configuration, so the initial 5 corresponds to 300
    // there. Loading has to divide by 60 where building multiplies.
    int m_minHoldingMinutes = 5;
    bool m_minProfitEnabled = true;
    Decimal m_minProfit{10};
    QString m_closeOrdersKey = QStringLiteral("all");
    QString m_survivorModeKey = QStringLiteral("immediate");
    // The form keeps a switch beside the distance, while a stored configuration has only the
    // points, from which LoadConfiguration works out the switch. A distance entered behind a
    // switch that is off is therefore known only to this form.
    bool m_survivorTpEnabled = false;
    Decimal m_survivorTpPoints{30};
    bool m_survivorSlEnabled = false;
    Decimal m_survivorSlPoints{30};

    // Milliseconds, whereas the execution interval and the backup trigger delay are in seconds.
    // Mind the unit when moving values between these fields.
    int m_maxQuoteTimeDiffMs = 500;
    int m_latencyBudget = 1000;
    Decimal m_maxSpreadPoints{100};
    bool m_basisJumpEnabled = true;
    Decimal m_maxBasisJumpPoints{50};

    int m_triggerDelaySeconds = 0;
    QString m_backupDirectionModeKey = QStringLiteral("follow-profitable");
    QString m_backupFixedDirectionKey = QStringLiteral("buy");
    bool m_backupTpEnabled = false;
    Decimal m_backupTpPoints{30};
    bool m_backupSlEnabled = false;
    Decimal m_backupSlPoints{30};

    QString m_errorMessage = QStringLiteral("");

    // Unset until SetStartServices is called, and it may stay unset afterwards, so test it before
    // showing an alert.
    std::shared_ptr<Dialogs::IModalAlertService> m_alerts;
    // May be empty like m_cancelAction, so it needs the same test before it is called with the new
    // instance's id.
    StartedCallback m_started;
    std::shared_ptr<Norv::Base::ILogger> m_log;
    // Has to be cleared on every way out of a start, failures included, because navigation and
    // cancelling stay locked as long as it is set.
    bool m_isStarting = false;
    // Stays false after a failed attempt, so the user can correct the form and try again. Once
    // true it keeps the same form from starting a second instance.
    bool m_hasStarted = false;
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
