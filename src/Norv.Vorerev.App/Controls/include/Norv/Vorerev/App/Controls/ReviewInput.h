#pragma once

#include "Norv/Base/Decimal.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Norv::Vorerev::App::Controls {

// What the review card reads of one leg's account, copied out of the account row.
struct ReviewAccount {
    QString AccountId;
    // Unset when the account has no login; the id stands in for it.
    std::optional<QString> Login;
    QString BrokerName;
    QString PlatformLabel;
    QString AccountPrimaryDisplay;
    QString Initial;
    // "#AARRGGBB" as the account row gives it.
    QString ColorBrush;

    bool operator==(const ReviewAccount&) const = default;
};

struct ReviewLeg {
    std::optional<ReviewAccount> Account;
    QString Symbol;

    bool operator==(const ReviewLeg&) const = default;
};

struct ReviewFailureForm {
    QString ActionKey;
    int MaxCount = 0;

    bool operator==(const ReviewFailureForm&) const = default;
};

// Everything the review card shows of the wizard, as plain values: the rules as the built
// configuration holds them, the accounts' display from the wizard's rows. The blocking lines,
// the audit lines and the rule sentences are the wizard's own, already translated.
struct ReviewInput {
    // The configuration could be built; without it no rule figure is shown.
    bool HasConfig = true;
    QString CatalogName;
    QString Product;
    ReviewLeg LegA;
    ReviewLeg LegB;
    ReviewLeg LegC;
    QString LegALotText;
    QString LegBLotText;
    QString LegCLotText;
    bool UseLegC = false;
    bool EntryQualityGuardEnabled = false;
    QString EntryQualityGuardSummaryText;
    QString SurvivorModeKey;
    // The rule sentences of the configuration, in the wizard's words.
    QString DirectionText;
    QString ExecutionsText;
    QString EntryBandText;
    QString ExitPolicyText;
    // UTC hours, 0 to 23, as the configuration holds them.
    int AllowedHoursStart = 0;
    int AllowedHoursEnd = 0;
    int LatencyBudget = 0;
    int MarketMaxQuoteTimeDiffMs = 0;
    bool MarketBasisJumpEnabled = false;
    Norv::Base::Decimal MarketMaxBasisJumpPoints;
    // Automatic entry, else manual.
    bool AutoExecute = true;
    Norv::Base::Decimal MarketMaxSpreadPoints;
    ReviewFailureForm OpenFailureProtection;
    ReviewFailureForm EntryQualityFailureProtection;
    // How a set closes: automatically (which of its orders) or by hand, and what repeated
    // close failures do.
    bool CloseAutomatic = true;
    QString CloseOrdersKey;
    ReviewFailureForm CloseFailureProtection;
    QStringList BackupTriggerEvents;
    QString BackupDirectionModeKey;
    QString BackupFixedDirectionKey;
    bool BackupTpEnabled = false;
    Norv::Base::Decimal BackupTakeProfitPoints;
    bool BackupSlEnabled = false;
    Norv::Base::Decimal BackupStopLossPoints;
    QStringList ReviewBlockingLines;
    QString AuditProductLine;
    QString AuditMarginLine;

    bool operator==(const ReviewInput&) const = default;
};

} // namespace Norv::Vorerev::App::Controls
