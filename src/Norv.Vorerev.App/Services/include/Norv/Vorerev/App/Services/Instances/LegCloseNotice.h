#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceLegCloser.h"

#include <QString>

namespace Norv::Vorerev::App::Services {

// What a row's Close tells the user of one close at the broker, and what the row does next.
// Every screen that offers a leg's Close says it alike: the instance screen and Home.
struct LegCloseNotice {
    StatusKind Kind = StatusKind::Warning;
    QString Text;          // names the leg by its account and ticket
    bool LegGone = false;  // its broker no longer holds it: the row goes
    bool Reload = false;   // the broker changed something: the ledger is read again
};

LegCloseNotice NoticeOfLegClose(const LegCloseOutcome& outcome, const QString& account, const QString& ticket,
                                const ITranslator& translator);

} // namespace Norv::Vorerev::App::Services
