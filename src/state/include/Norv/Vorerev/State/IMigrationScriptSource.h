#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::State {

// Where the migration runner finds its scripts: named resources, looked up by the end of
// their name. The compiled-in scripts are the production source; tests substitute others.
class IMigrationScriptSource {
public:
    virtual ~IMigrationScriptSource() = default;

    virtual std::vector<std::string> ResourceNames() const = 0;
    // The raw bytes of the resource; none when it cannot be opened.
    virtual std::optional<std::string> Open(std::string_view resourceName) const = 0;
};

} // namespace Norv::Vorerev::State
