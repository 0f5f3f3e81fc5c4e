#pragma once

#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/Services/Accounts/AccountAggregate.h"
#include "Norv/Vorerev/Core/AccountId.h"

#include <functional>

namespace Norv::Vorerev::App::Services {

// Live snapshots of the bound accounts, one watcher per account. Snapshot callbacks run on the
// publishing thread (a platform thread, a poll's completion thread, or the caller of Watch for
// the replay); whatever touches the screen posts to the UI thread itself.
class IAccountAggregateService {
public:
    using SnapshotCallback = std::function<void(const AccountAggregate&)>;

    virtual ~IAccountAggregateService() = default;

    // Ensures the account's watcher, subscribes onSnapshot to it and then replays the last
    // snapshot to onSnapshot on the calling thread. Disposing the result ends the subscription.
    // ArgumentNullException ("onSnapshot") for an empty callback.
    virtual Norv::Base::Subscription Watch(const Core::AccountId& accountId, SnapshotCallback onSnapshot) = 0;
    // Creates and starts the account's watcher when there is none.
    virtual void EnsureWatcher(const Core::AccountId& accountId) = 0;
    // Disposes every watcher and empties the table; the service stays usable and the next
    // Watch creates a fresh watcher. Never blocks on a platform.
    virtual void Reset() = 0;
};

} // namespace Norv::Vorerev::App::Services
