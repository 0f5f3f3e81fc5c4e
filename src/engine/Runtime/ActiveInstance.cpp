#include "Norv/Vorerev/Engine/Runtime/ActiveInstance.h"

namespace Norv::Vorerev::Engine {

void ActiveInstance::Dispose() {
    for (auto& subscription : Subscriptions) {
        subscription.Dispose();  // a failing release is swallowed; the next one still runs
    }
    if (Tracker) {
        Tracker->CancelAndDrain(DrainTimeout);
    }
    if (Strategy) {
        Strategy->Dispose();
    }
    if (Tracker) {
        Tracker->Dispose();
    }
}

} // namespace Norv::Vorerev::Engine
