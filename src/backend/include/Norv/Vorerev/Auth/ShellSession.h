#pragma once

#include "Norv/Vorerev/Auth/Identity/TokenSet.h"
#include "Norv/Vorerev/Core/MarketData/MarketBootstrap.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <cstdint>
#include <optional>

namespace Norv::Vorerev::Auth {

// The signed-in session the shell holds: its tokens and the start-up data built from the
// profile. It counts its holders: the count starts at the value given (the start-up flow gives
// 0) and the session holds one reference of its own from construction on, which the first
// DisposeAsync drops; later disposals do nothing.
class ShellSession {
public:
    // ArgumentNullException("tokens") or ("bootstrap") when either is absent.
    ShellSession(std::optional<Identity::TokenSet> tokens,
                 std::optional<Norv::Vorerev::Core::MarketData::MarketBootstrap> bootstrap,
                 std::int32_t references);
    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;

    const Identity::TokenSet& Tokens() const noexcept { return m_tokens; }
    const Norv::Vorerev::Core::MarketData::MarketBootstrap& Bootstrap() const noexcept { return m_bootstrap; }
    std::int32_t References() const noexcept { return m_references.load(); }
    bool IsDisposed() const noexcept { return m_disposed.load(); }

    // Safe to call more than once and from any thread.
    QCoro::Task<void> DisposeAsync();

private:
    Identity::TokenSet m_tokens;
    Norv::Vorerev::Core::MarketData::MarketBootstrap m_bootstrap;
    std::atomic<std::int32_t> m_references;
    std::atomic<bool> m_disposed{false};
};

} // namespace Norv::Vorerev::Auth
