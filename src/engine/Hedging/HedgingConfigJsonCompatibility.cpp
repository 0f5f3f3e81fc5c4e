#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJsonCompatibility.h"

#include "Hedging/JsonDocument.h"

#include "Norv/Base/Text.h"

namespace Norv::Vorerev::Engine {

namespace {

using Detail::JsonNode;

// An exact name wins (the last one, as a reader keeps the last duplicate); otherwise the
// first member whose name matches without regard to case.
const JsonNode* FindMember(const JsonNode& node, std::string_view name) {
    if (node.Type != JsonNode::Kind::Object) return nullptr;
    for (auto it = node.Members.rbegin(); it != node.Members.rend(); ++it) {
        if (it->first == name) return &it->second;
    }
    for (const auto& [key, value] : node.Members) {
        if (Norv::Base::EqualsIgnoreCase(key, name)) return &value;
    }
    return nullptr;
}

} // namespace

bool HedgingConfigJsonCompatibility::DeclaresEntryQualityGuard(std::string_view json) {
    const JsonNode root = Detail::ParseJson(json);
    const JsonNode* entryRule = FindMember(root, "entryRule");
    if (entryRule == nullptr) return true;  // nothing to repair
    return FindMember(*entryRule, "entryQualityGuardEnabled") != nullptr;
}

HedgingConfig HedgingConfigJsonCompatibility::NormalizeConfigSnapshot(const HedgingConfig& config, std::string_view json) {
    if (DeclaresEntryQualityGuard(json) || !config.EntryRule) return config;
    HedgingConfig repaired = config;
    repaired.EntryRule->EntryQualityGuardEnabled = true;
    return repaired;
}

} // namespace Norv::Vorerev::Engine
