#pragma once

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::Credentials {

// Protected data that cannot be turned back into plaintext: a wrong key, altered bytes, or a
// damaged key file.
class CryptographicException : public Norv::Base::Exception {
public:
    using Norv::Base::Exception::Exception;
};

} // namespace Norv::Vorerev::Credentials
