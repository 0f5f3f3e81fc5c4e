/*
 * Gives the token store's three log events their fixed ids and names, building a fresh EventId on
 * each call and holding no state.
 */
#pragma once

#include "Norv/Base/EventId.h"

namespace Norv::Vorerev::Auth::State {

// Log events of the token store.
struct TokenStoreLogEvents {
    static Norv::Base::EventId VaultUnusable() { return {1, "LogVaultUnusable"}; }
    static Norv::Base::EventId VaultRebuildFailed() { return {2, "LogVaultRebuildFailed"}; }
    static Norv::Base::EventId VaultIsolateFailed() { return {3, "LogVaultIsolateFailed"}; }
};

} // namespace Norv::Vorerev::Auth::State
