/*
 * Lists the chart ranges and turns a value into its name, through a table found by the enum's
 * type, or into its length of time, through a switch. A new range needs an entry in the enum, the
 * table and the switch.
 */
#pragma once

#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>

namespace Norv::Vorerev::App::Controls {

// The time range an equity curve spans; it crosses into QML as int.
enum class EquityCurveRange : std::int32_t { Hour1 = 0, Hours4 = 1, Day1 = 2, Days7 = 3, Days30 = 4 };

inline constexpr auto EquityCurveRangeNames = Norv::Vorerev::Core::MakeEnumNames<EquityCurveRange>({
    {EquityCurveRange::Hour1, "Hour1"},
    {EquityCurveRange::Hours4, "Hours4"},
    {EquityCurveRange::Day1, "Day1"},
    {EquityCurveRange::Days7, "Days7"},
    {EquityCurveRange::Days30, "Days30"},
});

// The argument's value is ignored; its type alone picks this overload, and the result refers to
// the one shared table.
constexpr const auto& NameTable(EquityCurveRange) noexcept { return EquityCurveRangeNames; }

struct EquityCurveRangeExtensions {
    // 1 hour for a value outside the set.
    static Norv::Base::TimeSpan ToTimeSpan(EquityCurveRange range) noexcept {
        switch (range) {
        case EquityCurveRange::Hours4: return Norv::Base::TimeSpan::FromHours(4);
        case EquityCurveRange::Day1: return Norv::Base::TimeSpan::FromDays(1);
        case EquityCurveRange::Days7: return Norv::Base::TimeSpan::FromDays(7);
        case EquityCurveRange::Days30: return Norv::Base::TimeSpan::FromDays(30);
        // Shares the default's result, so an int such as 9 cast to the enum also gives 1 hour.
        case EquityCurveRange::Hour1:
        default: return Norv::Base::TimeSpan::FromHours(1);
        }
    }
};

} // namespace Norv::Vorerev::App::Controls
