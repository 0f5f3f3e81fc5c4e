#pragma once

#include "Norv/Base/Exceptions.h"

#include <string>

namespace Norv::Vorerev::Auth::Identity {

// The pairing code ran out, or the backend no longer knows it; the caller may start over.
class DeviceLoginExpiredException : public Norv::Base::Exception {
public:
    explicit DeviceLoginExpiredException(std::string message);
    ~DeviceLoginExpiredException() override;
};

} // namespace Norv::Vorerev::Auth::Identity
