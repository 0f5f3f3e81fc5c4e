#pragma once

#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"

namespace Norv::Vorerev::Engine {

// A base product and its default configuration.
struct HedgingDefaults {
    std::string BaseSymbol;
    std::optional<HedgingConfig> Config;  // absent only when read from a document without one

    static constexpr std::string_view TypeName = "HedgingDefaults";
    static constexpr std::string_view MemberNames[] = {"BaseSymbol", "Config"};
    auto Tie() const noexcept { return std::tie(BaseSymbol, Config); }

    bool operator==(const HedgingDefaults&) const = default;
    std::size_t Hash() const noexcept;
    std::string ToString() const;
};

} // namespace Norv::Vorerev::Engine

template<>
struct std::hash<Norv::Vorerev::Engine::HedgingDefaults> {
    std::size_t operator()(const Norv::Vorerev::Engine::HedgingDefaults& value) const noexcept { return value.Hash(); }
};
