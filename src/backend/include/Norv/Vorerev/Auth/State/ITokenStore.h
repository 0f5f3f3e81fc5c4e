#pragma once

#include "Norv/Vorerev/Auth/Identity/TokenSet.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <stop_token>

namespace Norv::Vorerev::Auth::State {

// Keeps the signed-in session's tokens across runs. Operations may be awaited from any thread
// and are serialised by the store; failures come out of the awaited task.
class ITokenStore {
public:
    virtual ~ITokenStore() = default;

    // The stored set, or nothing when none is stored.
    virtual QCoro::Task<std::optional<Identity::TokenSet>> LoadAsync(std::stop_token token) = 0;
    // Replaces what is stored. ArgumentNullException "tokens" when absent. When writing fails
    // the set is still what LoadAsync yields for the rest of the run (a rotated refresh token is
    // spent once sent), and the failure is raised.
    virtual QCoro::Task<void> SaveAsync(std::optional<Identity::TokenSet> tokens, std::stop_token token) = 0;
    // Removes the stored set (and the key that unlocks it).
    virtual QCoro::Task<void> ClearAsync(std::stop_token token) = 0;
};

} // namespace Norv::Vorerev::Auth::State
