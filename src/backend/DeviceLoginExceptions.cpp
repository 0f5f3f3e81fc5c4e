/*
 * Defines the two exceptions that end a wait for approval when the pairing expires or is
 * cancelled.
 */
#include "Norv/Vorerev/Auth/Identity/DeviceLoginCancelledException.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginExpiredException.h"

namespace Norv::Vorerev::Auth::Identity {

DeviceLoginExpiredException::DeviceLoginExpiredException(std::string message)
    : Norv::Base::Exception(std::move(message)) {}
// Defaulted here and not in the header, so the destructor is defined in this source file alone.
DeviceLoginExpiredException::~DeviceLoginExpiredException() = default;

DeviceLoginCancelledException::DeviceLoginCancelledException(std::string message)
    : Norv::Base::Exception(std::move(message)) {}
DeviceLoginCancelledException::~DeviceLoginCancelledException() = default;

} // namespace Norv::Vorerev::Auth::Identity
