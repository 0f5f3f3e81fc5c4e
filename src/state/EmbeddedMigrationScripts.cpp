/*
 * Serves the SQL migration scripts compiled into the binary from a table of name, bytes and size,
 * listing the names in table order and finding one script by its exact name.
 */
#include "Norv/Vorerev/State/EmbeddedMigrationScripts.h"

#include "EmbeddedMigrationData.h"

namespace Norv::Vorerev::State {

std::vector<std::string> EmbeddedMigrationScripts::ResourceNames() const {
    std::vector<std::string> names;
    names.reserve(Detail::kEmbeddedMigrationCount);
    for (std::size_t i = 0; i < Detail::kEmbeddedMigrationCount; ++i) names.emplace_back(Detail::kEmbeddedMigrations[i].Name);
    return names;
}

// The recorded Size sets the length, so the data needs no terminating zero.
std::optional<std::string> EmbeddedMigrationScripts::Open(std::string_view resourceName) const {
    for (std::size_t i = 0; i < Detail::kEmbeddedMigrationCount; ++i) {
        const auto& resource = Detail::kEmbeddedMigrations[i];
        if (resourceName == resource.Name)
            return std::string(reinterpret_cast<const char*>(resource.Data), resource.Size);
    }
    return std::nullopt;
}

// Built on first use; C++ makes this initialisation thread-safe.
std::shared_ptr<const EmbeddedMigrationScripts> EmbeddedMigrationScripts::Instance() {
    static const auto instance = std::make_shared<const EmbeddedMigrationScripts>();
    return instance;
}

} // namespace Norv::Vorerev::State
