#pragma once

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::Credentials {

// No data-protection key can be had now, and making a new one would leave what is already
// protected unreadable: the keyring is locked or refused, or the key is gone while the vault
// still holds secrets. Deliberately not a CryptographicException, so that a caller does not
// take it for a value that cannot be read and throw the value away.
class ProtectionKeyUnavailableException : public Norv::Base::Exception {
public:
    using Norv::Base::Exception::Exception;
};

} // namespace Norv::Vorerev::Credentials
