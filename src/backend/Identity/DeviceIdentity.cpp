/*
 * Builds the printable text and the hash of a device identity; both start from the type name and
 * take the id, fingerprint and source in the same order.
 */
#include "Norv/Vorerev/Auth/Identity/DeviceIdentity.h"

#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Identity {

std::string DeviceIdentity::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("DeviceIdentity")
        .Add("DeviceId", DeviceId)
        .Add("Fingerprint", Fingerprint)
        .Add("Source", Source)
        .Finish();
}

std::size_t DeviceIdentity::Hash() const noexcept {
    return Auth::Detail::RecordHash(std::string_view("DeviceIdentity"), DeviceId, Fingerprint, Source);
}

} // namespace Norv::Vorerev::Auth::Identity
