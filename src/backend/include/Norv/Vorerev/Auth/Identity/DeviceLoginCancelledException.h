#pragma once

#include "Norv/Base/Exceptions.h"

#include <string>

namespace Norv::Vorerev::Auth::Identity {

// The user turned the pairing down on the approval page.
class DeviceLoginCancelledException : public Norv::Base::Exception {
public:
    explicit DeviceLoginCancelledException(std::string message);
    ~DeviceLoginCancelledException() override;
};

} // namespace Norv::Vorerev::Auth::Identity
