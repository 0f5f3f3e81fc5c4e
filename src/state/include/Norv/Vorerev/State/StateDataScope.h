#pragma once

#include "Norv/Vorerev/State/IStateDataScope.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Norv::Vorerev::State {

// Each identity gets a folder of its own, named by the SHA-256 of its trimmed key, so no key
// text ever becomes part of a path.
class StateDataScope final : public IStateDataScope {
public:
    // The default root: LocalAppData::Root().
    StateDataScope();
    // An empty or blank root means the default root.
    explicit StateDataScope(std::optional<std::string> rootDirectory);

    const std::string& RootDirectory() const noexcept { return m_root; }

    std::string CurrentDirectory() const override;
    std::optional<std::string> IdentityKey() const override;
    void SetIdentity(std::string_view identityKey) override;
    void ClearIdentity() override;

    // Lower-case hexadecimal SHA-256 of the UTF-8 bytes (64 characters).
    static std::string FolderNameFor(std::string_view trimmedKey);

private:
    const std::string m_root;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_identityKey;
    std::optional<std::string> m_folderName;
};

} // namespace Norv::Vorerev::State
