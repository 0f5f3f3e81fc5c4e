/*
 * Writes and looks up single strategy templates through a shared IStateDb: Upsert takes a whole
 * record, and GetById returns an optional, so a caller has to test it before using the record.
 */
#pragma once

#include "Norv/Vorerev/State/IStateDb.h"
#include "Norv/Vorerev/State/Repositories/IStrategyTemplatesRepository.h"

#include <memory>

namespace Norv::Vorerev::State::Repositories {

class StrategyTemplatesRepository final : public IStrategyTemplatesRepository {
public:
    explicit StrategyTemplatesRepository(std::shared_ptr<IStateDb> db);

    void Upsert(const StrategyTemplateRecord& record, std::stop_token token = {}) override;
    std::optional<StrategyTemplateRecord> GetById(std::string_view id, std::stop_token token = {}) override;

private:
    std::shared_ptr<IStateDb> m_db;
};

} // namespace Norv::Vorerev::State::Repositories
