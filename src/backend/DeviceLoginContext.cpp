/*
 * Prints and hashes a pairing context; the printed form masks the pairing code and cuts the
 * approve address before its query.
 */
#include "Norv/Vorerev/Auth/Identity/DeviceLoginContext.h"

#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Identity {

namespace {
// The approve address carries the code in its query.
std::string WithoutQuery(const std::string& address) {
    // With neither mark present the search gives npos, and substr returns the whole address.
    return address.substr(0, address.find_first_of("?#"));
}
} // namespace

std::string DeviceLoginContext::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("DeviceLoginContext")
        .Add("PairingCode", std::string("***"))
        .Add("ApproveUrl", WithoutQuery(ApproveUrl))
        .Add("ExpiresAt", ExpiresAt)
        .Add("InstallId", InstallId)
        .Finish();
}

// Hashes the real code and the full address, so contexts that print alike can still hash
// differently.
std::size_t DeviceLoginContext::Hash() const noexcept {
    return Auth::Detail::RecordHash("DeviceLoginContext", PairingCode, ApproveUrl, ExpiresAt, InstallId);
}

} // namespace Norv::Vorerev::Auth::Identity
