#pragma once

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::Auth {

// A body or member that the module's JSON rules cannot read: malformed JSON, a value of the
// wrong JSON type, a null where a flag or a non-optional instant is expected.
class JsonReadException : public Norv::Base::Exception {
public:
    using Norv::Base::Exception::Exception;
};

} // namespace Norv::Vorerev::Auth
