/*
 * Gives the three-way resume verdict a fixed number and a text form, with string conversion and
 * stream output both going through one name table.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// Whether a stored instance can be picked up after a restart, and how.
enum class RecoveryClassification : std::int32_t {
    // Being zero, this is also what a value-initialised Classification{} holds, so a result must
    // be set explicitly to say anything else.
    CleanFlat = 0,
    CleanIntact = 1,
    Unclean = 2,
};

inline constexpr auto RecoveryClassificationNames = Core::MakeEnumNames<RecoveryClassification>({
    {RecoveryClassification::CleanFlat, "CleanFlat"},
    {RecoveryClassification::CleanIntact, "CleanIntact"},
    {RecoveryClassification::Unclean, "Unclean"},
});

// The unnamed parameter only selects the overload by enum type; its value is ignored.
constexpr const auto& NameTable(RecoveryClassification) noexcept { return RecoveryClassificationNames; }
inline std::string ToString(RecoveryClassification value) { return RecoveryClassificationNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, RecoveryClassification value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine
