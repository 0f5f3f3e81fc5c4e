/*
 * Pairs each log event of the vault with a fixed number and name; UnprotectFailed has number 0 and
 * an empty name, unlike the other three.
 */
#pragma once

#include "Norv/Base/EventId.h"

namespace Norv::Vorerev::Credentials {

// Log events of the credential vault.
struct CredentialVaultLogEvents {
    static Norv::Base::EventId VaultUnusable() { return {1, "LogVaultUnusable"}; }
    static Norv::Base::EventId VaultRebuildFailed() { return {2, "LogVaultRebuildFailed"}; }
    static Norv::Base::EventId VaultIsolateFailed() { return {3, "LogVaultIsolateFailed"}; }
    static Norv::Base::EventId UnprotectFailed() { return {0, ""}; }
};

} // namespace Norv::Vorerev::Credentials
