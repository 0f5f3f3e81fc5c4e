#pragma once

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::Auth::Http {

// No reply arrived: refused or reset connection, unknown host, TLS failure. The message never
// carries a query string.
class HttpRequestException : public Norv::Base::Exception {
public:
    explicit HttpRequestException(std::string message, bool mayHaveLeft = true)
        : Norv::Base::Exception(std::move(message)), m_mayHaveLeft(mayHaveLeft) {}
    ~HttpRequestException() override;

    // False only when the request surely never reached the server (no connection was made);
    // when unsure, true.
    bool MayHaveLeft() const noexcept { return m_mayHaveLeft; }

private:
    bool m_mayHaveLeft;
};

} // namespace Norv::Vorerev::Auth::Http
