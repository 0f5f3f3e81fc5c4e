/*
 * Defines the enumerations that hedging settings are made of and gives each one the same helpers.
 * A constexpr table pairs values with names, a NameTable overload returns that table for the
 * enumeration's type, ToString looks a value up in it, and the stream operator prints ToString's
 * result. Numbering starts at 1 throughout, so a zero-initialised value equals no declared member.
 * A new member needs an unused number and its own row in the table, since the two lists are kept
 * by hand.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

// The enumerations of the hedging configuration. Stored configurations carry the numeric
// values and may hold any 32-bit integer; Core::IsDefinedEnum tells declared members apart.
namespace Norv::Vorerev::Engine {

// Stored configurations hold these numbers, so renumbering would change the meaning of documents
// already written: a stored 2 reads back as FixedCount. The fixed std::int32_t base also lets the
// type hold any 32-bit integer, declared or not.
enum class ExecutionMode : std::int32_t {
    Single = 1,
    FixedCount = 2,
    Infinite = 3,
};

inline constexpr auto ExecutionModeNames = Core::MakeEnumNames<ExecutionMode>({
    {ExecutionMode::Single, "Single"},
    {ExecutionMode::FixedCount, "FixedCount"},
    {ExecutionMode::Infinite, "Infinite"},
});

// The unnamed argument only selects the overload by type; its value is not read.
// Argument-dependent lookup finds this function from other namespaces as long as it stays in the
// enumeration's own. The returned reference stays valid because the table has static storage.
constexpr const auto& NameTable(ExecutionMode) noexcept { return ExecutionModeNames; }
inline std::string ToString(ExecutionMode value) { return ExecutionModeNames.ToString(value); }
// A scoped enumeration does not convert to an integer implicitly, so streaming one needs its own
// operator.
inline std::ostream& operator<<(std::ostream& out, ExecutionMode value) { return out << ToString(value); }

// Both explicit members put A and B on opposite sides; Auto, the default in EntryRuleConfig, names
// neither.
enum class EntryDirection : std::int32_t {
    Auto = 1,
    ALongBShort = 2,
    AShortBLong = 3,
};

inline constexpr auto EntryDirectionNames = Core::MakeEnumNames<EntryDirection>({
    {EntryDirection::Auto, "Auto"},
    {EntryDirection::ALongBShort, "ALongBShort"},
    {EntryDirection::AShortBLong, "AShortBLong"},
});

constexpr const auto& NameTable(EntryDirection) noexcept { return EntryDirectionNames; }
inline std::string ToString(EntryDirection value) { return EntryDirectionNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, EntryDirection value) { return out << ToString(value); }

// Pause is the one action that requires FailureProtectionConfig::PauseSeconds.
enum class FailureAction : std::int32_t {
    Ignore = 1,
    Pause = 2,
    Stop = 3,
};

inline constexpr auto FailureActionNames = Core::MakeEnumNames<FailureAction>({
    {FailureAction::Ignore, "Ignore"},
    {FailureAction::Pause, "Pause"},
    {FailureAction::Stop, "Stop"},
});

constexpr const auto& NameTable(FailureAction) noexcept { return FailureActionNames; }
inline std::string ToString(FailureAction value) { return FailureActionNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, FailureAction value) { return out << ToString(value); }

enum class CloseMode : std::int32_t {
    Manual = 1,
    Automatic = 2,
};

inline constexpr auto CloseModeNames = Core::MakeEnumNames<CloseMode>({
    {CloseMode::Manual, "Manual"},
    {CloseMode::Automatic, "Automatic"},
});

constexpr const auto& NameTable(CloseMode) noexcept { return CloseModeNames; }
inline std::string ToString(CloseMode value) { return CloseModeNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, CloseMode value) { return out << ToString(value); }

enum class CloseOrders : std::int32_t {
    All = 1,
    ProfitableOrders = 2,
    LosingOrders = 3,
};

inline constexpr auto CloseOrdersNames = Core::MakeEnumNames<CloseOrders>({
    {CloseOrders::All, "All"},
    {CloseOrders::ProfitableOrders, "ProfitableOrders"},
    {CloseOrders::LosingOrders, "LosingOrders"},
});

constexpr const auto& NameTable(CloseOrders) noexcept { return CloseOrdersNames; }
inline std::string ToString(CloseOrders value) { return CloseOrdersNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, CloseOrders value) { return out << ToString(value); }

enum class SurvivorMode : std::int32_t {
    Manual = 1,
    ImmediateClose = 2,
    ModifyOrderTpSl = 3,
};

inline constexpr auto SurvivorModeNames = Core::MakeEnumNames<SurvivorMode>({
    {SurvivorMode::Manual, "Manual"},
    {SurvivorMode::ImmediateClose, "ImmediateClose"},
    {SurvivorMode::ModifyOrderTpSl, "ModifyOrderTpSl"},
});

constexpr const auto& NameTable(SurvivorMode) noexcept { return SurvivorModeNames; }
inline std::string ToString(SurvivorMode value) { return SurvivorModeNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, SurvivorMode value) { return out << ToString(value); }

// EventLegCTriggerConfig holds a list of these, so both events can be chosen together. The values
// are plain numbers and not bit flags to combine: 1 | 2 gives 3, which is no member.
enum class EventLegCTriggerEvent : std::int32_t {
    ExecutionSetClosed = 1,
    AccountStopOut = 2,
};

inline constexpr auto EventLegCTriggerEventNames = Core::MakeEnumNames<EventLegCTriggerEvent>({
    {EventLegCTriggerEvent::ExecutionSetClosed, "ExecutionSetClosed"},
    {EventLegCTriggerEvent::AccountStopOut, "AccountStopOut"},
});

constexpr const auto& NameTable(EventLegCTriggerEvent) noexcept { return EventLegCTriggerEventNames; }
inline std::string ToString(EventLegCTriggerEvent value) { return EventLegCTriggerEventNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, EventLegCTriggerEvent value) { return out << ToString(value); }

// Fixed requires EventLegCDirectionConfig::FixedDirection; the two Follow modes refer to an order
// instead.
enum class EventLegCDirectionMode : std::int32_t {
    FollowProfitableOrder = 1,
    FollowLosingOrder = 2,
    Fixed = 3,
};

inline constexpr auto EventLegCDirectionModeNames = Core::MakeEnumNames<EventLegCDirectionMode>({
    {EventLegCDirectionMode::FollowProfitableOrder, "FollowProfitableOrder"},
    {EventLegCDirectionMode::FollowLosingOrder, "FollowLosingOrder"},
    {EventLegCDirectionMode::Fixed, "Fixed"},
});

constexpr const auto& NameTable(EventLegCDirectionMode) noexcept { return EventLegCDirectionModeNames; }
inline std::string ToString(EventLegCDirectionMode value) { return EventLegCDirectionModeNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, EventLegCDirectionMode value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine
