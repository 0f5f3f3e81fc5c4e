#pragma once

#include "Norv/Vorerev/State/IMigrationScriptSource.h"

#include <memory>

namespace Norv::Vorerev::State {

// The scripts of Migrations/ compiled into the program, named
// "Norv.Vorerev.State.Migrations." + file name.
class EmbeddedMigrationScripts final : public IMigrationScriptSource {
public:
    std::vector<std::string> ResourceNames() const override;
    std::optional<std::string> Open(std::string_view resourceName) const override;

    static std::shared_ptr<const EmbeddedMigrationScripts> Instance();
};

} // namespace Norv::Vorerev::State
