/*
 * Names the events that move a leg order between statuses and gives each a text form. OrderFsm
 * pairs one with the order's current status; an undeclared pair makes Apply throw, so code that is
 * unsure whether an event fits can ask CanApply first.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// What moves one leg order from one status to the next.
enum class OrderTrigger : std::int32_t {
    Submit = 0,
    SubmittedAck = 1,
    Filled = 2,
    PartiallyFilled = 3,
    OpenFailed = 4,
    BeginClose = 5,
    Closed = 6,
    CloseFailed = 7,
    BeginModifyTpSl = 8,
    ModifyTpSlApplied = 9,
    ModifyTpSlFailed = 10,
    AcknowledgeModifyFailure = 11,
    PlatformReportsUnknown = 12,
};

// Being inline constexpr, the table is built at compile time and is one object shared by the
// translation units that include it.
inline constexpr auto OrderTriggerNames = Core::MakeEnumNames<OrderTrigger>({
    {OrderTrigger::Submit, "Submit"},
    {OrderTrigger::SubmittedAck, "SubmittedAck"},
    {OrderTrigger::Filled, "Filled"},
    {OrderTrigger::PartiallyFilled, "PartiallyFilled"},
    {OrderTrigger::OpenFailed, "OpenFailed"},
    {OrderTrigger::BeginClose, "BeginClose"},
    {OrderTrigger::Closed, "Closed"},
    {OrderTrigger::CloseFailed, "CloseFailed"},
    {OrderTrigger::BeginModifyTpSl, "BeginModifyTpSl"},
    {OrderTrigger::ModifyTpSlApplied, "ModifyTpSlApplied"},
    {OrderTrigger::ModifyTpSlFailed, "ModifyTpSlFailed"},
    {OrderTrigger::AcknowledgeModifyFailure, "AcknowledgeModifyFailure"},
    {OrderTrigger::PlatformReportsUnknown, "PlatformReportsUnknown"},
});

// The unnamed argument serves to select this overload by enum type; its value is ignored.
constexpr const auto& NameTable(OrderTrigger) noexcept { return OrderTriggerNames; }
inline std::string ToString(OrderTrigger value) { return OrderTriggerNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, OrderTrigger value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine
