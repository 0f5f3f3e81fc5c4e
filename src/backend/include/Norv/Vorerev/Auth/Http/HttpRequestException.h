#pragma once

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::Auth::Http {

// No reply arrived: refused or reset connection, unknown host, TLS failure. The message never
// carries a query string.
class HttpRequestException : public Norv::Base::Exception {
public:
    using Norv::Base::Exception::Exception;
    ~HttpRequestException() override;
};

} // namespace Norv::Vorerev::Auth::Http
