#pragma once

#include "Norv/Vorerev/Engine/Hedging/LegAccountConfig.h"

namespace Norv::Vorerev::Engine {

// The accounts of legs A, B and C. A nested record is absent only in a damaged stored
// snapshot; the validator rejects such a configuration before anything reads it.
struct AccountsConfig {
    std::optional<LegAccountConfig> A;
    std::optional<LegAccountConfig> B;  // always the opposite side to A
    std::optional<OptionalLegAccountConfig> C;

    static constexpr std::string_view TypeName = "AccountsConfig";
    static constexpr std::string_view MemberNames[] = {"A", "B", "C"};
    auto Tie() const noexcept { return std::tie(A, B, C); }

    bool operator==(const AccountsConfig&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::Engine
