#pragma once

#include "Norv/Vorerev/State/Repositories/StrategyTemplateRecord.h"

#include <optional>
#include <stop_token>
#include <string_view>

namespace Norv::Vorerev::State::Repositories {

// Strategy templates (strategy_templates). Database errors reach the caller unchanged.
class IStrategyTemplatesRepository {
public:
    virtual ~IStrategyTemplatesRepository() = default;

    // Inserts the template or, for a stored id, overwrites everything but id and created_at.
    virtual void Upsert(const StrategyTemplateRecord& record, std::stop_token token = {}) = 0;
    virtual std::optional<StrategyTemplateRecord> GetById(std::string_view id, std::stop_token token = {}) = 0;
};

} // namespace Norv::Vorerev::State::Repositories
