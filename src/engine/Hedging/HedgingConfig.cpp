/*
 * Gives the hedging configuration records their hash and text form. Each method forwards the whole
 * record to a shared template helper, so the rules for hashing and printing live in one place and
 * the records cannot drift apart in style. Keeping the definitions here confines the helper's
 * include to this translation unit. A new record type needs its own pair, because the helpers are
 * reached through these members.
 */
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingDefaults.h"

#include "Hedging/RecordSupport.h"

namespace Norv::Vorerev::Engine {

// The Hash methods are noexcept, so an exception escaping the helper would end the program through
// std::terminate.
std::size_t LegAccountConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string LegAccountConfig::ToString() const { return Detail::RecordToString(*this); }
// Unlike the plain leg record, this one has an optional account id, symbol and volume. Absent and
// empty text are therefore different values, and the JSON code keeps them apart.
std::size_t OptionalLegAccountConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string OptionalLegAccountConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t AccountsConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string AccountsConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t InstrumentConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string InstrumentConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t ExecutionConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string ExecutionConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t BasisRangeConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string BasisRangeConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t AllowedHoursConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string AllowedHoursConfig::ToString() const { return Detail::RecordToString(*this); }
// One record type serves the open, entry-quality and close failure rules, so a change to its hash
// or text affects three places in the configuration.
std::size_t FailureProtectionConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string FailureProtectionConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t EntryRuleConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string EntryRuleConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t CloseConditionsConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string CloseConditionsConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t AutomaticCloseConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string AutomaticCloseConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t CloseRuleConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string CloseRuleConfig::ToString() const { return Detail::RecordToString(*this); }
// Take profit and stop loss have the same two fields but are separate types, so each needs its own
// pair of definitions.
std::size_t FixedTakeProfitConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string FixedTakeProfitConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t FixedStopLossConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string FixedStopLossConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t SurvivorRuleConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string SurvivorRuleConfig::ToString() const { return Detail::RecordToString(*this); }
// The event list sits behind a pointer that may be null, which the JSON reader uses for an absent
// list, so the helper must cope with null here.
std::size_t EventLegCTriggerConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string EventLegCTriggerConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t EventLegCDirectionConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string EventLegCDirectionConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t ModifyOrderTpSlPointsConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string ModifyOrderTpSlPointsConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t EventLegCConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string EventLegCConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t BasisJumpGuardConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string BasisJumpGuardConfig::ToString() const { return Detail::RecordToString(*this); }
std::size_t MarketProtectionConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string MarketProtectionConfig::ToString() const { return Detail::RecordToString(*this); }
// The root record holds its sections as optionals, so hashing or printing it must also handle
// sections that are not set.
std::size_t HedgingConfig::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string HedgingConfig::ToString() const { return Detail::RecordToString(*this); }
// Declared in a header of its own, which is why a second public header is included above.
std::size_t HedgingDefaults::Hash() const noexcept { return Detail::HashRecord(*this); }
std::string HedgingDefaults::ToString() const { return Detail::RecordToString(*this); }

} // namespace Norv::Vorerev::Engine
