/*
 * Builds the display texts of the review card from a plain input, with words fetched through a
 * translate callback. BuildReviewValues copies ready texts, formats figures through the small
 * helpers, and finally puts dashes over the configuration figures if there is no configuration.
 * Nothing is kept between calls, so the result depends on the input and the callback alone. Mode
 * and action keys that are not recognised fall back to a default text, while an unknown trigger
 * key is shown as it is.
 */
#include "Norv/Vorerev/App/Controls/ReviewValues.h"

#include "Norv/Base/NumberFormat.h"

namespace Norv::Vorerev::App::Controls {

namespace {

const QString Separator = QStringLiteral(" \u00B7 ");

QString Invariant(const std::string& text) { return QString::fromStdString(text); }

// One decimal at least and every further one the value holds: the figure is the one sent.
QString Points(const Norv::Base::Decimal& value) {
    // 12 reads "12.0p" and 1.25 reads "1.25p"; the zero after the point forces the first decimal,
    // and the # places appear only when used.
    return Invariant(Norv::Base::FormatNumber(value, "0.0###########################")) + QStringLiteral("p");
}

// Pads to two digits, so 7 becomes "07".
QString Hour(int hour) { return Invariant(Norv::Base::FormatNumber(hour, "D2")); }

QString SurvivorText(const QString& key, const ReviewTranslate& translate) {
    if (key == u"immediate") return translate(QStringLiteral("WzSurvivorImmediate"));
    if (key == u"modify-tpsl") return translate(QStringLiteral("WzSurvivorModifyTpSl"));
    // Any other key, an empty one included, reads as manual.
    return translate(QStringLiteral("WzSurvivorManual"));
}

QString TriggerText(const QString& key, const ReviewTranslate& translate) {
    if (key == u"execution-set-closed") return translate(QStringLiteral("WzTriggerExecSetClosed"));
    if (key == u"account-stop-out") return translate(QStringLiteral("WzTriggerStopOut"));
    // A key the card does not know is shown as stored.
    return key;
}

// Only the fixed mode has a side, joined after the mode's text. The side is sell for exactly
// "sell" and buy for anything else. A mode that is neither "follow-losing" nor "fixed" reads as
// following the profitable side.
QString BackupDirectionText(const ReviewInput& input, const ReviewTranslate& translate) {
    if (input.BackupDirectionModeKey == u"follow-losing") return translate(QStringLiteral("WzBackupDirFollowLosing"));
    if (input.BackupDirectionModeKey == u"fixed") {
        const QString side = input.BackupFixedDirectionKey == u"sell" ? translate(QStringLiteral("WzBackupDirSell"))
                                                                       : translate(QStringLiteral("WzBackupDirBuy"));
        return translate(QStringLiteral("WzBackupDirFixed")) + Separator + side;
    }
    return translate(QStringLiteral("WzBackupDirFollowProfitable"));
}

struct AccountTexts {
    QString Subtitle;
    QString Broker;
    QString Initial;
    QString Tint;
};

AccountTexts AccountTextsOf(const ReviewLeg& leg) {
    // A leg without an account gives four empty texts, so callers need no check of their own.
    if (!leg.Account) return {};
    return {FormatAccountSubtitle(leg.Account), leg.Account->AccountPrimaryDisplay, leg.Account->Initial,
            leg.Account->ColorBrush};
}

QString SymLot(const QString& symbol, const QString& lotText) {
    // A symbol "EURUSD" with lot text "0.10" reads "EURUSD · 0.10 lot". The lot text arrives
    // already formatted.
    return symbol + Separator + lotText + QStringLiteral(" lot");
}

} // namespace

// The login is preferred as the number, and the account id stands in when there is none. Login
// 1001 at BrokerA on platform "mt5" gives "#1001 · BrokerA · MT5".
QString FormatAccountSubtitle(const std::optional<ReviewAccount>& account) {
    if (!account) return {};
    const QString number = account->Login ? *account->Login : account->AccountId;
    const QString platform = account->PlatformLabel.toUpper();
    // The card shows AccountPrimaryDisplay as the broker line, so a broker name equal to it is
    // left out here instead of appearing twice.
    if (!account->BrokerName.isEmpty() && account->BrokerName != account->AccountPrimaryDisplay) {
        return QStringLiteral("#") + number + Separator + account->BrokerName + Separator + platform;
    }
    return QStringLiteral("#") + number + Separator + platform;
}

// A count of 3 with the key "pause" gives "3× → " followed by the translated pause text. Any key
// other than "ignore" and "pause" reads as stop.
QString FormatFailureProtection(const ReviewFailureForm& form, const ReviewTranslate& translate) {
    QString action;
    if (form.ActionKey == u"ignore") action = translate(QStringLiteral("WzFailureActionIgnore"));
    else if (form.ActionKey == u"pause") action = translate(QStringLiteral("WzFailureActionPause"));
    else action = translate(QStringLiteral("WzFailureActionStop"));
    return QString::number(form.MaxCount) + QStringLiteral("\u00D7 \u2192 ") + action;
}

// The order matters at two points: HasLegC is set before the audit lines that test it, and the
// dashes for a missing configuration come last so that no later step writes over them.
ReviewValues BuildReviewValues(const ReviewInput& input, const ReviewTranslate& translate) {
    ReviewValues v;
    v.RcTitle = input.CatalogName + Separator + input.Product;
    v.ProductText = input.Product;
    v.DirectionText = input.DirectionText;
    v.ExecutionsText = input.ExecutionsText;
    v.EntryBandText = input.EntryBandText;
    v.ExitPolicyText = input.ExitPolicyText;

    // The account texts do not depend on HasConfig; they stay when the figures are replaced by
    // dashes.
    const AccountTexts a = AccountTextsOf(input.LegA);
    const AccountTexts b = AccountTextsOf(input.LegB);
    const AccountTexts c = AccountTextsOf(input.LegC);
    v.LegASubtitle = a.Subtitle;
    v.LegABroker = a.Broker;
    v.LegAInitial = a.Initial;
    v.LegATint = a.Tint;
    v.LegBSubtitle = b.Subtitle;
    v.LegBBroker = b.Broker;
    v.LegBInitial = b.Initial;
    v.LegBTint = b.Tint;
    v.LegCSubtitle = c.Subtitle;
    v.LegCBroker = c.Broker;
    v.LegCInitial = c.Initial;
    v.LegCTint = c.Tint;

    v.LegASymLot = SymLot(input.LegA.Symbol, input.LegALotText);
    v.LegBSymLot = SymLot(input.LegB.Symbol, input.LegBLotText);
    // Leg C may have no symbol, and a dash then holds its place. The text is built even when leg C
    // is not used; HasLegC tells the card whether the leg counts.
    v.LegCSymLot = SymLot(input.LegC.Symbol.isEmpty() ? QStringLiteral("\u2014") : input.LegC.Symbol,
                          input.LegCLotText);

    // Shared by the quality floor and its failure protection, which hang on the same switch and so
    // read as disabled together.
    const QString disabled = translate(QStringLiteral("RvDisabled"));
    v.EntryQualityFloorText = input.EntryQualityGuardEnabled ? input.EntryQualityGuardSummaryText : disabled;
    v.SurvivorText = SurvivorText(input.SurvivorModeKey, translate);
    // Hours 8 and 17 give "08:00–17:00 UTC". They are printed as given, without conversion to
    // local time.
    v.AllowedHoursText = Hour(input.AllowedHoursStart) + QStringLiteral(":00\u2013") + Hour(input.AllowedHoursEnd) +
                         QStringLiteral(":00 UTC");
    v.MaxQuoteAgeText = QString::number(input.LatencyBudget) + QStringLiteral(" ms");
    v.MaxSpreadText = Points(input.MarketMaxSpreadPoints);
    v.MaxQuoteTimeDiffText = QString::number(input.MarketMaxQuoteTimeDiffMs) + QStringLiteral(" ms");
    // With the check off the stored limit is not shown, even if it holds a number.
    v.BasisJumpText = input.MarketBasisJumpEnabled ? Points(input.MarketMaxBasisJumpPoints) : translate(QStringLiteral("RvOff"));
    v.EntryModeText = translate(input.AutoExecute ? QStringLiteral("WzEntryModeAuto") : QStringLiteral("WzEntryModeManual"));
    v.EntryQualityProtectionText = input.EntryQualityGuardEnabled
                                       ? FormatFailureProtection(input.EntryQualityFailureProtection, translate)
                                       : disabled;
    v.OpenFailureProtectionText = FormatFailureProtection(input.OpenFailureProtection, translate);
    // Only an automatic close picks orders; a manual one closes what the user closes.
    v.CloseOrdersText = !input.CloseAutomatic                      ? translate(QStringLiteral("RvOff"))
                        : input.CloseOrdersKey == u"profitable" ? translate(QStringLiteral("WzCloseOrdersProfitable"))
                        : input.CloseOrdersKey == u"losing"     ? translate(QStringLiteral("WzCloseOrdersLosing"))
                                                                : translate(QStringLiteral("WzCloseOrdersAll"));
    v.CloseFailureProtectionText = FormatFailureProtection(input.CloseFailureProtection, translate);

    // Joining an empty list would give an empty text, so having no triggers gets a word of its
    // own.
    if (input.BackupTriggerEvents.isEmpty()) {
        v.BackupTriggersText = translate(QStringLiteral("RvNone"));
    } else {
        QStringList texts;
        // Triggers keep the order of the input, and a repeated key is shown again.
        for (const QString& key : input.BackupTriggerEvents) texts.append(TriggerText(key, translate));
        v.BackupTriggersText = texts.join(Separator);
    }
    v.BackupDirectionText = BackupDirectionText(input, translate);
    const QString off = translate(QStringLiteral("RvOff"));
    v.BackupTpText = input.BackupTpEnabled ? Points(input.BackupTakeProfitPoints) : off;
    v.BackupSlText = input.BackupSlEnabled ? Points(input.BackupStopLossPoints) : off;

    v.HasLegC = input.UseLegC;
    // Derived from the lines themselves, so the flag and the list cannot disagree.
    v.HasReviewBlockingIssues = !input.ReviewBlockingLines.isEmpty();
    v.ReviewBlockingLines = input.ReviewBlockingLines;
    // An audit the wizard could not make is left out, never shown with a check mark.
    for (const QString& line : {input.AuditProductLine, input.AuditMarginLine}) {
        if (!line.isEmpty()) v.AuditLines.append(line);
    }
    // Added after the product and margin lines, so it stands last.
    if (v.HasLegC) v.AuditLines.append(translate(QStringLiteral("WzAuditBackupCArmed")));
    if (!input.HasConfig) {
        // No figure is shown that the configuration does not hold.
        const QString none = QStringLiteral("\u2014");
        // The pointers lead to members of v, so the loop overwrites the result in place. The
        // title, account texts, leg C flag, blocking issues and audit lines are not listed and
        // keep what was set above. A new text that comes from the configuration must be added
        // here, or it would show a figure where the others show a dash.
        for (QString* text : {&v.LegASymLot, &v.LegBSymLot, &v.LegCSymLot, &v.ProductText, &v.DirectionText,
                              &v.ExecutionsText, &v.EntryBandText, &v.ExitPolicyText, &v.EntryQualityFloorText,
                              &v.SurvivorText, &v.AllowedHoursText, &v.MaxQuoteAgeText, &v.MaxSpreadText,
                              &v.MaxQuoteTimeDiffText, &v.BasisJumpText, &v.EntryModeText,
                              &v.EntryQualityProtectionText, &v.OpenFailureProtectionText, &v.CloseOrdersText,
                              &v.CloseFailureProtectionText, &v.BackupTriggersText, &v.BackupDirectionText,
                              &v.BackupTpText, &v.BackupSlText}) {
            *text = none;
        }
    }
    return v;
}

} // namespace Norv::Vorerev::App::Controls
