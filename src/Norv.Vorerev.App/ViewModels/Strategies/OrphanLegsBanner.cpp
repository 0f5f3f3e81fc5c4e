/*
 * Chooses the banner text for orphan legs from a set of facts. CauseOf ranks the facts into one
 * cause, the cause gives a translation key, and Text fills in the broker's reasons when a close
 * was refused.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/OrphanLegsBanner.h"

namespace Norv::Vorerev::App::ViewModels::Strategies::OrphanLegsBanner {

namespace {

// A refusal counts even when no reason came with it.
bool Refused(const Facts& facts) { return !facts.Refusals.isEmpty() || facts.RefusedWithoutReason; }

const char* KeyOf(Cause cause) noexcept {
    switch (cause) {
    case Cause::CloseRefusedBothOpen: return "OrphanLegsBannerCloseRefusedBothOpen";
    case Cause::CloseRefusedOneOpen: return "OrphanLegsBannerCloseRefusedOneOpen";
    case Cause::CloseRefused: return "OrphanLegsBannerCloseRefused";
    case Cause::OneLegOpen: return "OrphanLegsBannerOneLegOpen";
    case Cause::LinkDown: return "OrphanLegsBannerLinkDown";
    case Cause::Unstated: return "OrphanLegsBannerHint";
    }
    // Reached only by a value outside the enumeration; it reads as the unstated cause.
    return "OrphanLegsBannerHint";
}

} // namespace

Cause CauseOf(const Facts& facts) noexcept {
    // The broker's own answer outranks a guess from the links.
    if (Refused(facts)) {
        if (facts.OpenLegs == 2) return Cause::CloseRefusedBothOpen;
        if (facts.OpenLegs == 1) return Cause::CloseRefusedOneOpen;
        // Any count other than one or two, such as zero.
        return Cause::CloseRefused;
    }
    // One open leg outranks a lost link. Two open legs without a refusal fall through to the link
    // check.
    if (facts.OpenLegs == 1) return Cause::OneLegOpen;
    if (facts.AnyLinkDown) return Cause::LinkDown;
    return Cause::Unstated;
}

QString Text(const Facts& facts, const ITranslator& translator) {
    const Cause cause = CauseOf(facts);
    QString text = translator.Translate(QString::fromLatin1(KeyOf(cause)));
    if (!Refused(facts)) return text;
    // A refusal without the broker's words reads as the refused status does.
    const QString reasons = facts.Refusals.isEmpty()
                                ? translator.Translate(QStringLiteral("OrphanLegsBannerNoReason"))
                                : facts.Refusals.join(QStringLiteral("; "));
    // Only refusal texts take reasons; two reasons A and B read as "A; B". A translation without
    // the placeholder stays as it is.
    return text.replace(QStringLiteral("{0}"), reasons);
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies::OrphanLegsBanner
