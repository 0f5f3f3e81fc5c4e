/*
 * Lets wizard controls be tested against values a test chooses, while keeping the few live links
 * between the legs. A Set function stores a changed value and, where the property has a signal,
 * emits it; for UseLegC it goes on to refresh leg C's reserved ids. Values the user edits have
 * WRITE accessors or are bound with MEMBER, so controls can write them back, whereas display texts
 * are read-only to QML and arrive through setTexts(). The review card gets its data through
 * IReviewSource, a second base class, with the hours converted by utcOffsetHours. The settings,
 * legs, toggle command, protections and trigger list are CONSTANT and need to be in place before a
 * view binds to them.
 */
#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/Controls/IReviewSource.h"
#include "Norv/Vorerev/App/Controls/KeyList.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace Norv::Testing::Ui {

// The new-strategy wizard as the leg blocks, the backup leg C block and the review card read it. Stand-in for `StrategyWizardViewModel`: its members by the names the controls read;
// the test sets every value with the Set functions, which notify on a change. As the real wizard,
// it is made with its three leg rows ("A", "B", "C"), their clear command, a
// `ToggleLegCCommand` that flips `UseLegC`, and the leg C row's reserved ids (the accounts of
// legs A and B), kept up to date; with leg C on, a reserved account of leg C is cleared.
class FakeStrategyWizardViewModel : public QObject, public Norv::Vorerev::App::Controls::IReviewSource {
    Q_OBJECT
    Q_INTERFACES(Norv::Vorerev::App::Controls::IReviewSource)
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings CONSTANT)
    Q_PROPERTY(QVariant Catalog READ Catalog NOTIFY CatalogChanged)
    Q_PROPERTY(QObject* LegA READ LegA CONSTANT)
    Q_PROPERTY(QObject* LegB READ LegB CONSTANT)
    Q_PROPERTY(QObject* LegC READ LegC CONSTANT)
    Q_PROPERTY(bool UseLegC READ UseLegC WRITE SetUseLegC NOTIFY UseLegCChanged)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ToggleLegCCommand READ ToggleLegCCommand CONSTANT)
    Q_PROPERTY(QStringList LegCDisabledAccountIds READ LegCDisabledAccountIds NOTIFY LegCDisabledAccountIdsChanged)
    Q_PROPERTY(QString Product READ Product NOTIFY ProductChanged)
    Q_PROPERTY(QString LegALotText READ LegALotText NOTIFY LegALotTextChanged)
    Q_PROPERTY(QString LegBLotText READ LegBLotText NOTIFY LegBLotTextChanged)
    Q_PROPERTY(QString LegCLotText READ LegCLotText NOTIFY LegCLotTextChanged)
    Q_PROPERTY(QString DirectionLabel READ DirectionLabel NOTIFY DirectionLabelChanged)
    Q_PROPERTY(QString ExecutionModeText READ ExecutionModeText NOTIFY ExecutionModeTextChanged)
    Q_PROPERTY(QString ExecutionCadenceText READ ExecutionCadenceText NOTIFY ExecutionCadenceTextChanged)
    Q_PROPERTY(QString EntryBandText READ EntryBandText NOTIFY EntryBandTextChanged)
    Q_PROPERTY(QString ExitPolicyLabel READ ExitPolicyLabel NOTIFY ExitPolicyLabelChanged)
    Q_PROPERTY(bool EntryQualityGuardEnabled READ EntryQualityGuardEnabled WRITE SetEntryQualityGuardEnabled NOTIFY EntryQualityGuardEnabledChanged)
    Q_PROPERTY(QString EntryQualityGuardSummaryText READ EntryQualityGuardSummaryText NOTIFY EntryQualityGuardSummaryTextChanged)
    Q_PROPERTY(QString SurvivorModeKey READ SurvivorModeKey WRITE SetSurvivorModeKey NOTIFY SurvivorModeKeyChanged)
    Q_PROPERTY(int AllowedHoursStart READ AllowedHoursStart WRITE SetAllowedHoursStart NOTIFY AllowedHoursStartChanged)
    Q_PROPERTY(int AllowedHoursEnd READ AllowedHoursEnd WRITE SetAllowedHoursEnd NOTIFY AllowedHoursEndChanged)
    Q_PROPERTY(int LatencyBudget READ LatencyBudget WRITE SetLatencyBudget NOTIFY LatencyBudgetChanged)
    Q_PROPERTY(QString MarketMaxSpreadPoints READ MarketMaxSpreadPoints WRITE SetMarketMaxSpreadPoints NOTIFY MarketMaxSpreadPointsChanged)
    Q_PROPERTY(int MarketMaxQuoteTimeDiffMs MEMBER m_MarketMaxQuoteTimeDiffMs NOTIFY MarketGuardsChanged)
    Q_PROPERTY(bool MarketBasisJumpEnabled MEMBER m_MarketBasisJumpEnabled NOTIFY MarketGuardsChanged)
    Q_PROPERTY(QString MarketMaxBasisJumpPoints MEMBER m_MarketMaxBasisJumpPoints NOTIFY MarketGuardsChanged)
    Q_PROPERTY(QString AutoExecuteKey MEMBER m_AutoExecuteKey NOTIFY MarketGuardsChanged)
    Q_PROPERTY(QObject* OpenFailureProtection READ OpenFailureProtection CONSTANT)
    Q_PROPERTY(QObject* EntryQualityFailureProtection READ EntryQualityFailureProtection CONSTANT)
    Q_PROPERTY(bool IsCloseModeAutomatic READ IsCloseModeAutomatic NOTIFY MarketGuardsChanged)
    Q_PROPERTY(QString CloseOrdersKey MEMBER m_CloseOrdersKey NOTIFY MarketGuardsChanged)
    Q_PROPERTY(QObject* CloseFailureProtection READ CloseFailureProtection CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::Controls::KeyList* BackupTriggerEvents READ BackupTriggerEvents CONSTANT)
    Q_PROPERTY(QString BackupDirectionModeKey READ BackupDirectionModeKey WRITE SetBackupDirectionModeKey NOTIFY BackupDirectionModeKeyChanged)
    Q_PROPERTY(QString BackupFixedDirectionKey READ BackupFixedDirectionKey WRITE SetBackupFixedDirectionKey NOTIFY BackupFixedDirectionKeyChanged)
    Q_PROPERTY(bool BackupTpEnabled READ BackupTpEnabled WRITE SetBackupTpEnabled NOTIFY BackupTpEnabledChanged)
    Q_PROPERTY(bool BackupSlEnabled READ BackupSlEnabled WRITE SetBackupSlEnabled NOTIFY BackupSlEnabledChanged)
    Q_PROPERTY(QString BackupTakeProfitPoints READ BackupTakeProfitPoints WRITE SetBackupTakeProfitPoints NOTIFY BackupTakeProfitPointsChanged)
    Q_PROPERTY(QString BackupStopLossPoints READ BackupStopLossPoints WRITE SetBackupStopLossPoints NOTIFY BackupStopLossPointsChanged)
    Q_PROPERTY(QString AuditProductLine READ AuditProductLine NOTIFY AuditProductLineChanged)
    Q_PROPERTY(QString AuditMarginLine READ AuditMarginLine NOTIFY AuditMarginLineChanged)
    Q_PROPERTY(Norv::Vorerev::App::ProductSpecState ProductState READ ProductState NOTIFY ProductStateChanged)
    Q_PROPERTY(QString PreviewSummary READ PreviewSummary NOTIFY PreviewSummaryChanged)
    Q_PROPERTY(QString PreviewRun READ PreviewRun NOTIFY PreviewRunChanged)
    // The tests' handles: the catalogue entry's name, the lines the review checks return and
    // the local zone's whole-hour offset from UTC that the hour conversion uses.
    Q_PROPERTY(QString catalogName READ catalogName WRITE setCatalogName NOTIFY catalogNameChanged)
    Q_PROPERTY(QStringList reviewBlockingLines READ reviewBlockingLines WRITE setReviewBlockingLines NOTIFY reviewBlockingLinesChanged)
    Q_PROPERTY(int utcOffsetHours READ utcOffsetHours WRITE setUtcOffsetHours NOTIFY utcOffsetHoursChanged)
public:
    explicit FakeStrategyWizardViewModel(QObject* parent = nullptr);

    Norv::Vorerev::App::AppSettingsViewModel* Settings() const { return m_Settings; }
    // Also the rows' settings, as the wizard gives them its own. As the wizard does, a language
    // switch of these settings announces the wizard's derived texts again.
    Q_INVOKABLE void SetSettings(Norv::Vorerev::App::AppSettingsViewModel* value);
    // Sets read-only texts by name ({Product: "XAUUSD", AuditMarginLine: ...}) through their
    // Set functions; a name that is no such text is a warning.
    Q_INVOKABLE void setTexts(const QVariantMap& texts);
    // (hour - utcOffsetHours) modulo 24, in 0 to 23.
    Q_INVOKABLE int LocalToUtcHour(int hour) const;
    // The review as the test set it up: its members read by name, the hours through
    // LocalToUtcHour, as a real wizard's configuration holds them.
    Norv::Vorerev::App::Controls::ReviewInput BuildReviewInput() const override;
    // Gives the review the same object as Settings(), so the wizard and its review card cannot be
    // on different settings. It is null as long as no settings object has been stored.
    Norv::Vorerev::App::AppSettingsViewModel* ReviewSettings() const override { return Settings(); }
    QList<QObject*> ReviewNotifiers() const override;
    Q_INVOKABLE QStringList BuildReviewBlockingIssues() const { return m_reviewBlockingLines; }
    // Looks up "Name" in the catalogue variant on each call, so there is no second copy to keep in
    // step. A variant that is not a map, or a map without that key, gives an empty string and no
    // error.
    QString catalogName() const { return m_Catalog.toMap().value(QStringLiteral("Name")).toString(); }
    void setCatalogName(const QString& value);
    QStringList reviewBlockingLines() const { return m_reviewBlockingLines; }
    // What is set here comes back unchanged from BuildReviewBlockingIssues(), which runs no checks
    // of its own; an empty list therefore reports no blocking issue. Order counts: the same lines
    // rearranged are a change.
    void setReviewBlockingLines(const QStringList& value) {
        if (m_reviewBlockingLines == value) {
            return;
        }
        m_reviewBlockingLines = value;
        emit reviewBlockingLinesChanged();
    }
    int utcOffsetHours() const { return m_utcOffsetHours; }
    // Affects the conversion only: the stored allowed hours remain local. With an offset of 7,
    // local hour 3 gives 3 - 7 = -4, which wraps to 20; with -5, hour 22 gives 27, which wraps to
    // 3. Any int is stored, without a range check.
    void setUtcOffsetHours(int value) {
        if (m_utcOffsetHours == value) {
            return;
        }
        m_utcOffsetHours = value;
        emit utcOffsetHoursChanged();
    }
    // The accounts every leg may choose from.
    Q_INVOKABLE void SetEligibleAccounts(const QList<QObject*>& accounts);
    // A real account row, owned by the wizard, from {accountId, login, broker, server,
    // platform, color}.
    Q_INVOKABLE QObject* makeAccount(const QVariantMap& values);
    QVariant Catalog() const { return m_Catalog; }
    // Compares variants by content, so a newly built map with equal keys and values counts as no
    // change, while a variant holding another object pointer does count. catalogName() reads from
    // the same variant and gives the new name as soon as this has stored it.
    void SetCatalog(const QVariant& value) {
        if (m_Catalog == value) {
            return;
        }
        m_Catalog = value;
        emit CatalogChanged();
    }
    QObject* LegA() const { return m_LegA; }
    // Replaces the row without a signal and without working out leg C's reserved ids again. Do
    // this before a view binds to the leg; the old row is not deleted here.
    void SetLegA(QObject* value) {
        if (m_LegA == value) {
            return;
        }
        m_LegA = value;
    }
    QObject* LegB() const { return m_LegB; }
    void SetLegB(QObject* value) {
        if (m_LegB == value) {
            return;
        }
        m_LegB = value;
    }
    QObject* LegC() const { return m_LegC; }
    // Swaps only the pointer: nothing is copied from the former row, so accounts, settings or
    // reserved ids it had are the caller's to give to the new one.
    void SetLegC(QObject* value) {
        if (m_LegC == value) {
            return;
        }
        m_LegC = value;
    }
    bool UseLegC() const { return m_UseLegC; }
    void SetUseLegC(bool value) {
        // An unchanged value returns before the refresh as well as before the signal, so calling
        // this with the present value cannot be used to force the reserved ids to be worked out.
        if (m_UseLegC == value) {
            return;
        }
        m_UseLegC = value;
        emit UseLegCChanged();
        // Runs after the store, so the refresh sees the new flag and can clear a leg C account
        // that leg A or B already uses when the leg is switched on. It also runs after the signal:
        // slots of UseLegCChanged still find the ids from before this refresh.
        RefreshReservedIds(true);
    }
    Norv::Vorerev::App::CommandBase* ToggleLegCCommand() const { return m_ToggleLegCCommand; }
    // A replacement takes over completely: the built-in command's flip of UseLegC does not come
    // along, so controls that trigger the new command change the flag only if it does so itself.
    void SetToggleLegCCommand(Norv::Vorerev::App::CommandBase* value) {
        if (m_ToggleLegCCommand == value) {
            return;
        }
        m_ToggleLegCCommand = value;
    }
    QStringList LegCDisabledAccountIds() const { return m_LegCDisabledAccountIds; }
    // Compares element by element, so the same ids in another order notify. This function itself
    // leaves the account chosen in leg C alone.
    void SetLegCDisabledAccountIds(const QStringList& value) {
        if (m_LegCDisabledAccountIds == value) {
            return;
        }
        m_LegCDisabledAccountIds = value;
        emit LegCDisabledAccountIdsChanged();
    }
    QString Product() const { return m_Product; }
    void SetProduct(const QString& value) {
        if (m_Product == value) {
            return;
        }
        m_Product = value;
        emit ProductChanged();
    }
    QString LegALotText() const { return m_LegALotText; }
    // Lot texts are stored as given, not parsed or computed from a leg's row. A test that changes
    // a lot size in a row sets this text too if the review should show it.
    void SetLegALotText(const QString& value) {
        if (m_LegALotText == value) {
            return;
        }
        m_LegALotText = value;
        emit LegALotTextChanged();
    }
    QString LegBLotText() const { return m_LegBLotText; }
    void SetLegBLotText(const QString& value) {
        if (m_LegBLotText == value) {
            return;
        }
        m_LegBLotText = value;
        emit LegBLotTextChanged();
    }
    QString LegCLotText() const { return m_LegCLotText; }
    void SetLegCLotText(const QString& value) {
        if (m_LegCLotText == value) {
            return;
        }
        m_LegCLotText = value;
        emit LegCLotTextChanged();
    }
    QString DirectionLabel() const { return m_DirectionLabel; }
    void SetDirectionLabel(const QString& value) {
        if (m_DirectionLabel == value) {
            return;
        }
        m_DirectionLabel = value;
        emit DirectionLabelChanged();
    }
    QString ExecutionCadenceText() const { return m_ExecutionCadenceText; }
    void SetExecutionCadenceText(const QString& value) {
        if (m_ExecutionCadenceText == value) {
            return;
        }
        m_ExecutionCadenceText = value;
        emit ExecutionCadenceTextChanged();
    }
    QString ExecutionModeText() const { return m_ExecutionModeText; }
    void SetExecutionModeText(const QString& value) {
        if (m_ExecutionModeText == value) {
            return;
        }
        m_ExecutionModeText = value;
        emit ExecutionModeTextChanged();
    }
    QString EntryBandText() const { return m_EntryBandText; }
    void SetEntryBandText(const QString& value) {
        if (m_EntryBandText == value) {
            return;
        }
        m_EntryBandText = value;
        emit EntryBandTextChanged();
    }
    QString ExitPolicyLabel() const { return m_ExitPolicyLabel; }
    void SetExitPolicyLabel(const QString& value) {
        if (m_ExitPolicyLabel == value) {
            return;
        }
        m_ExitPolicyLabel = value;
        emit ExitPolicyLabelChanged();
    }
    bool EntryQualityGuardEnabled() const { return m_EntryQualityGuardEnabled; }
    // Turns the guard on or off without rewriting EntryQualityGuardSummaryText; the two are set
    // separately, so a test after a given review line provides both.
    void SetEntryQualityGuardEnabled(bool value) {
        if (m_EntryQualityGuardEnabled == value) {
            return;
        }
        m_EntryQualityGuardEnabled = value;
        emit EntryQualityGuardEnabledChanged();
    }
    QString EntryQualityGuardSummaryText() const { return m_EntryQualityGuardSummaryText; }
    void SetEntryQualityGuardSummaryText(const QString& value) {
        if (m_EntryQualityGuardSummaryText == value) {
            return;
        }
        m_EntryQualityGuardSummaryText = value;
        emit EntryQualityGuardSummaryTextChanged();
    }
    QString SurvivorModeKey() const { return m_SurvivorModeKey; }
    void SetSurvivorModeKey(const QString& value) {
        if (m_SurvivorModeKey == value) {
            return;
        }
        m_SurvivorModeKey = value;
        emit SurvivorModeKeyChanged();
    }
    int AllowedHoursStart() const { return m_AllowedHoursStart; }
    // Takes any int in local time. A start later than the end is accepted, so a window over
    // midnight such as 22 to 2 is kept as it is; with utcOffsetHours at 3, LocalToUtcHour turns it
    // into 19 and 23.
    void SetAllowedHoursStart(int value) {
        if (m_AllowedHoursStart == value) {
            return;
        }
        m_AllowedHoursStart = value;
        emit AllowedHoursStartChanged();
    }
    int AllowedHoursEnd() const { return m_AllowedHoursEnd; }
    void SetAllowedHoursEnd(int value) {
        if (m_AllowedHoursEnd == value) {
            return;
        }
        m_AllowedHoursEnd = value;
        emit AllowedHoursEndChanged();
    }
    int LatencyBudget() const { return m_LatencyBudget; }
    void SetLatencyBudget(int value) {
        if (m_LatencyBudget == value) {
            return;
        }
        m_LatencyBudget = value;
        emit LatencyBudgetChanged();
    }
    QString MarketMaxSpreadPoints() const { return m_MarketMaxSpreadPoints; }
    // Kept as text, so what a field holds in mid-edit, such as "12." or nothing at all, is stored
    // as it stands. Whoever needs a number has to convert it and deal with failure.
    void SetMarketMaxSpreadPoints(const QString& value) {
        if (m_MarketMaxSpreadPoints == value) {
            return;
        }
        m_MarketMaxSpreadPoints = value;
        emit MarketMaxSpreadPointsChanged();
    }
    QObject* OpenFailureProtection() const { return m_OpenFailureProtection; }
    // Null is accepted and no signal follows, so the object has to be given before a view reads
    // the property. Ownership does not pass to the wizard here.
    void SetOpenFailureProtection(QObject* value) {
        if (m_OpenFailureProtection == value) {
            return;
        }
        m_OpenFailureProtection = value;
    }
    QObject* EntryQualityFailureProtection() const { return m_EntryQualityFailureProtection; }
    QObject* CloseFailureProtection() const { return m_CloseFailureProtection; }
    // Reads a flag that begins as true and has no Set function in this class. It shares
    // MarketGuardsChanged with the MEMBER properties, so a change to one of those makes bindings
    // read this again too.
    bool IsCloseModeAutomatic() const { return m_IsCloseModeAutomatic; }
    void SetEntryQualityFailureProtection(QObject* value) {
        if (m_EntryQualityFailureProtection == value) {
            return;
        }
        m_EntryQualityFailureProtection = value;
    }
    Norv::Vorerev::App::Controls::KeyList* BackupTriggerEvents() const { return m_BackupTriggerEvents; }
    // Exchanges the list object, not its keys. The property is CONSTANT, so controls already bound
    // go on with the former list, and adding or removing keys is done on the KeyList itself.
    void SetBackupTriggerEvents(Norv::Vorerev::App::Controls::KeyList* value) {
        if (m_BackupTriggerEvents == value) {
            return;
        }
        m_BackupTriggerEvents = value;
    }
    QString BackupDirectionModeKey() const { return m_BackupDirectionModeKey; }
    // Leaves BackupFixedDirectionKey as it was when the mode changes, so a direction chosen
    // earlier is there again when the mode goes back. The key is not checked against a list of
    // known modes.
    void SetBackupDirectionModeKey(const QString& value) {
        if (m_BackupDirectionModeKey == value) {
            return;
        }
        m_BackupDirectionModeKey = value;
        emit BackupDirectionModeKeyChanged();
    }
    QString BackupFixedDirectionKey() const { return m_BackupFixedDirectionKey; }
    void SetBackupFixedDirectionKey(const QString& value) {
        if (m_BackupFixedDirectionKey == value) {
            return;
        }
        m_BackupFixedDirectionKey = value;
        emit BackupFixedDirectionKeyChanged();
    }
    bool BackupTpEnabled() const { return m_BackupTpEnabled; }
    // Switching take profit off keeps BackupTakeProfitPoints, and stop loss works the same way
    // with BackupStopLossPoints. A reader of the points has to look at the flag first to know
    // whether they count.
    void SetBackupTpEnabled(bool value) {
        if (m_BackupTpEnabled == value) {
            return;
        }
        m_BackupTpEnabled = value;
        emit BackupTpEnabledChanged();
    }
    bool BackupSlEnabled() const { return m_BackupSlEnabled; }
    void SetBackupSlEnabled(bool value) {
        if (m_BackupSlEnabled == value) {
            return;
        }
        m_BackupSlEnabled = value;
        emit BackupSlEnabledChanged();
    }
    QString BackupTakeProfitPoints() const { return m_BackupTakeProfitPoints; }
    void SetBackupTakeProfitPoints(const QString& value) {
        if (m_BackupTakeProfitPoints == value) {
            return;
        }
        m_BackupTakeProfitPoints = value;
        emit BackupTakeProfitPointsChanged();
    }
    QString BackupStopLossPoints() const { return m_BackupStopLossPoints; }
    void SetBackupStopLossPoints(const QString& value) {
        if (m_BackupStopLossPoints == value) {
            return;
        }
        m_BackupStopLossPoints = value;
        emit BackupStopLossPointsChanged();
    }
    QString AuditProductLine() const { return m_AuditProductLine; }
    void SetAuditProductLine(const QString& value) {
        if (m_AuditProductLine == value) {
            return;
        }
        m_AuditProductLine = value;
        emit AuditProductLineChanged();
    }
    QString AuditMarginLine() const { return m_AuditMarginLine; }
    void SetAuditMarginLine(const QString& value) {
        if (m_AuditMarginLine == value) {
            return;
        }
        m_AuditMarginLine = value;
        emit AuditMarginLineChanged();
    }
    Norv::Vorerev::App::ProductSpecState ProductState() const { return m_ProductState; }
    // Does not follow Product or change AuditProductLine, so a test can pair any product text with
    // any state.
    void SetProductState(Norv::Vorerev::App::ProductSpecState value) {
        if (m_ProductState == value) {
            return;
        }
        m_ProductState = value;
        emit ProductStateChanged();
    }
    QString PreviewSummary() const { return m_PreviewSummary; }
    void SetPreviewSummary(const QString& value) {
        if (m_PreviewSummary == value) {
            return;
        }
        m_PreviewSummary = value;
        emit PreviewSummaryChanged();
    }
    QString PreviewRun() const { return m_PreviewRun; }
    void SetPreviewRun(const QString& value) {
        if (m_PreviewRun == value) {
            return;
        }
        m_PreviewRun = value;
        emit PreviewRunChanged();
    }

signals:
    void CatalogChanged();
    void UseLegCChanged();
    void LegCDisabledAccountIdsChanged();
    void ProductChanged();
    void LegALotTextChanged();
    void LegBLotTextChanged();
    void LegCLotTextChanged();
    void DirectionLabelChanged();
    void ExecutionModeTextChanged();
    void ExecutionCadenceTextChanged();
    void EntryBandTextChanged();
    void ExitPolicyLabelChanged();
    void EntryQualityGuardEnabledChanged();
    void EntryQualityGuardSummaryTextChanged();
    void SurvivorModeKeyChanged();
    void AllowedHoursStartChanged();
    void AllowedHoursEndChanged();
    void LatencyBudgetChanged();
    void MarketMaxSpreadPointsChanged();
    // One signal for several properties: the quote time, basis jump, auto-execute and close-order
    // members and IsCloseModeAutomatic. Those declared with MEMBER have no setter here; the code
    // Qt's moc generates writes the field and emits this when the value differs. Assigning the
    // field directly in C++ bypasses that, so such code must emit the signal itself.
    void MarketGuardsChanged();
    void BackupDirectionModeKeyChanged();
    void BackupFixedDirectionKeyChanged();
    void BackupTpEnabledChanged();
    void BackupSlEnabledChanged();
    void BackupTakeProfitPointsChanged();
    void BackupStopLossPointsChanged();
    void AuditProductLineChanged();
    void AuditMarginLineChanged();
    void ProductStateChanged();
    void PreviewSummaryChanged();
    void PreviewRunChanged();
    void catalogNameChanged();
    void reviewBlockingLinesChanged();
    void utcOffsetHoursChanged();

private:
    void RefreshReservedIds(bool always);

    Norv::Vorerev::App::AppSettingsViewModel* m_Settings = nullptr;
    QVariant m_Catalog;
    // Held as plain QObject pointers, so this header needs no row type and a test may put any
    // object with the right properties in a leg's place. Code that needs row methods has to cast
    // and handle a null result.
    QObject* m_LegA = nullptr;
    QObject* m_LegB = nullptr;
    QObject* m_LegC = nullptr;
    bool m_UseLegC = false;
    Norv::Vorerev::App::CommandBase* m_ToggleLegCCommand = nullptr;
    QStringList m_LegCDisabledAccountIds;
    QString m_Product;
    QString m_LegALotText;
    QString m_LegBLotText;
    QString m_LegCLotText;
    QString m_DirectionLabel;
    QString m_ExecutionModeText;
    QString m_ExecutionCadenceText;
    QString m_EntryBandText;
    QString m_ExitPolicyLabel;
    bool m_EntryQualityGuardEnabled = false;
    QString m_EntryQualityGuardSummaryText;
    QString m_SurvivorModeKey;
    int m_AllowedHoursStart = 0;
    int m_AllowedHoursEnd = 0;
    int m_LatencyBudget = 0;
    QString m_MarketMaxSpreadPoints;
    // The market-guard fields start with values, unlike most fields around them, which start
    // empty, zero or false. An untouched fake thus already gives 500, true, "50" and "auto" here;
    // a test of an empty field must clear it first.
    int m_MarketMaxQuoteTimeDiffMs = 500;
    bool m_MarketBasisJumpEnabled = true;
    QString m_MarketMaxBasisJumpPoints = QStringLiteral("50");
    QString m_AutoExecuteKey = QStringLiteral("auto");
    QObject* m_OpenFailureProtection = nullptr;
    QObject* m_EntryQualityFailureProtection = nullptr;
    QObject* m_CloseFailureProtection = nullptr;
    bool m_IsCloseModeAutomatic = true;
    QString m_CloseOrdersKey = QStringLiteral("all");
    Norv::Vorerev::App::Controls::KeyList* m_BackupTriggerEvents = nullptr;
    QString m_BackupDirectionModeKey;
    QString m_BackupFixedDirectionKey;
    bool m_BackupTpEnabled = false;
    bool m_BackupSlEnabled = false;
    QString m_BackupTakeProfitPoints;
    QString m_BackupStopLossPoints;
    QString m_AuditProductLine;
    QString m_AuditMarginLine;
    // Value-initialised so that the first comparison in SetProductState reads a definite value
    // rather than an indeterminate one.
    Norv::Vorerev::App::ProductSpecState m_ProductState{};
    QString m_PreviewSummary;
    QString m_PreviewRun;
    QStringList m_reviewBlockingLines;
    // With zero, an hour from 0 to 23 converts to itself, so tests that do not care about time
    // zones need not set an offset.
    int m_utcOffsetHours = 0;
    // The handle with which one connection can be cut without touching others. A settings object
    // replaced through SetSettings would otherwise stay connected, and its language switches would
    // go on announcing this wizard's texts.
    QMetaObject::Connection m_languageConnection;
};

} // namespace Norv::Testing::Ui
