#pragma once

#include "Norv/Vorerev/Engine/Hedging/ConfigJsonException.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingDefaults.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Engine {

// The JSON form of the hedging configuration, its defaults record and text arrays.
//
// Writing: camelCase keys in declaration order, every member written (absent as null),
// compact, decimals with their own digits ("0.10"), enumerations as their numbers.
// Reading: keys in any letter case and order, the last of duplicate keys wins, unknown keys
// skipped, numbers also from strings holding one, enumerations only from JSON integers (any
// 32-bit value). A missing nested member takes its empty value; the configuration's eight
// root members are required. Decimals never pass through binary floating point.
//
// Every read throws ConfigJsonException for a document it cannot use; the literal null reads
// as no value. Stateless; safe on any thread.
class HedgingConfigJson {
public:
    HedgingConfigJson() = delete;

    static std::string Serialize(const HedgingConfig& config);
    static std::optional<HedgingConfig> DeserializeConfig(std::string_view json);

    static std::string Serialize(const HedgingDefaults& defaults);
    static std::optional<HedgingDefaults> DeserializeDefaults(std::string_view json);

    // A JSON array of strings; an absent element is null.
    static std::string SerializeTextArray(std::span<const std::optional<std::string>> texts);
    static std::optional<std::vector<std::optional<std::string>>> DeserializeTextArray(std::string_view json);
};

} // namespace Norv::Vorerev::Engine
