#pragma once

#include <cstddef>

namespace Norv::Vorerev::State::Detail {

struct EmbeddedResource {
    const char* Name;
    const unsigned char* Data;
    std::size_t Size;
};

// Defined in the source generated from Migrations/*.sql.
extern const EmbeddedResource kEmbeddedMigrations[];
extern const std::size_t kEmbeddedMigrationCount;

} // namespace Norv::Vorerev::State::Detail
