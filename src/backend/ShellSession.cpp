/*
 * Holds a session's tokens and market bootstrap, with a reference count that starts one above the
 * given number and drops once on disposal.
 */
#include "Norv/Vorerev/Auth/ShellSession.h"

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::Auth {

namespace {
// Moves the value out, or throws so that no session exists without it.
template<class T>
T Required(std::optional<T>&& value, const char* name) {
    if (!value) {
        throw Norv::Base::ArgumentNullException(name);
    }
    return std::move(*value);
}
} // namespace

ShellSession::ShellSession(std::optional<Identity::TokenSet> tokens,
                           std::optional<Norv::Vorerev::Core::MarketData::MarketBootstrap> bootstrap,
                           std::int32_t references)
    : m_tokens(Required(std::move(tokens), "tokens")),
      m_bootstrap(Required(std::move(bootstrap), "bootstrap")),
      m_references(references + 1) {}

QCoro::Task<void> ShellSession::DisposeAsync() {
    // Of several calls, only the first lowers the count.
    if (!m_disposed.exchange(true)) {
        m_references.fetch_sub(1);
    }
    co_return;
}

} // namespace Norv::Vorerev::Auth
