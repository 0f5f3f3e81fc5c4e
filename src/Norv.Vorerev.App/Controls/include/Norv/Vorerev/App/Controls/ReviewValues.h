#pragma once

#include "Norv/Vorerev/App/Controls/ReviewInput.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace Norv::Vorerev::App::Controls {

// The texts, tints, flags and lists the review card shows, in the card's order. A tint is the
// account's brush text, empty for none.
struct ReviewValues {
    QString RcTitle;
    QString ProductText;
    QString DirectionText;
    QString ExecutionsText;
    QString EntryBandText;
    QString ExitPolicyText;
    QString LegASubtitle;
    QString LegABroker;
    QString LegAInitial;
    QString LegATint;
    QString LegBSubtitle;
    QString LegBBroker;
    QString LegBInitial;
    QString LegBTint;
    QString LegCSubtitle;
    QString LegCBroker;
    QString LegCInitial;
    QString LegCTint;
    QString LegASymLot;
    QString LegBSymLot;
    QString LegCSymLot;
    QString EntryQualityFloorText;
    QString SurvivorText;
    QString AllowedHoursText;
    QString MaxQuoteAgeText;
    QString MaxSpreadText;
    QString MaxQuoteTimeDiffText;
    QString BasisJumpText;
    QString EntryModeText;
    QString EntryQualityProtectionText;
    QString OpenFailureProtectionText;
    QString CloseOrdersText;
    QString CloseFailureProtectionText;
    QString BackupTriggersText;
    QString BackupDirectionText;
    QString BackupTpText;
    QString BackupSlText;
    bool HasLegC = false;
    bool HasReviewBlockingIssues = false;
    QStringList ReviewBlockingLines;
    QStringList AuditLines;

    bool operator==(const ReviewValues&) const = default;
};

using ReviewTranslate = std::function<QString(const QString& key)>;

// Every value from the review input; translate gives a key's text in the current language.
// Without a configuration every rule text is "—".
ReviewValues BuildReviewValues(const ReviewInput& input, const ReviewTranslate& translate);

// "#" + login (else the id) + " · " + the broker when it is not already the primary display
// + " · " + the platform in upper case; empty without an account.
QString FormatAccountSubtitle(const std::optional<ReviewAccount>& account);

// "3× → Pause": the count and the action's text; an action other than ignore or pause is stop.
QString FormatFailureProtection(const ReviewFailureForm& form, const ReviewTranslate& translate);

} // namespace Norv::Vorerev::App::Controls
