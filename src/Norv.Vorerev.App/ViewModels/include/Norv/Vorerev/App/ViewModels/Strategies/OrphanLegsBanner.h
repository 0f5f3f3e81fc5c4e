#pragma once

#include "Norv/Vorerev/App/ITranslator.h"

#include <QString>
#include <QStringList>

namespace Norv::Vorerev::App::ViewModels::Strategies {

// The red notice over legs no engine manages says why they are the user's to close, from what
// the legs and the accounts say; a cause nothing shows is not named.
namespace OrphanLegsBanner {

enum class Cause {
    // The broker refused the legs' closes, and two legs are still open (still hedged).
    CloseRefusedBothOpen,
    // The broker refused a close and one leg alone is open: the position is un-hedged.
    CloseRefusedOneOpen,
    // The broker refused closes, with more than two legs open.
    CloseRefused,
    // No refusal, and one leg alone is open.
    OneLegOpen,
    // No refusal, and an account's link is down.
    LinkDown,
    // Nothing shown says why.
    Unstated,
};

struct Facts {
    int OpenLegs = 0;
    // The broker's words of each refused close, each once, in the legs' order.
    QStringList Refusals;
    // A refused close whose broker gave no words.
    bool RefusedWithoutReason = false;
    bool AnyLinkDown = false;
};

Cause CauseOf(const Facts& facts) noexcept;

// The notice in the translator's language.
QString Text(const Facts& facts, const ITranslator& translator);

} // namespace OrphanLegsBanner

} // namespace Norv::Vorerev::App::ViewModels::Strategies
