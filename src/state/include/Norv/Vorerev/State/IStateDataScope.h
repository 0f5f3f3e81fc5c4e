#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Norv::Vorerev::State {

// The per-user data directory, switched by the signed-in identity.
class IStateDataScope {
public:
    virtual ~IStateDataScope() = default;

    // root / "identities" / folder name while an identity is set, else the root.
    virtual std::string CurrentDirectory() const = 0;
    // The trimmed key, or none.
    virtual std::optional<std::string> IdentityKey() const = 0;
    // ArgumentException naming "identityKey" for an empty or blank key; nothing changes then.
    virtual void SetIdentity(std::string_view identityKey) = 0;
    virtual void ClearIdentity() = 0;
};

} // namespace Norv::Vorerev::State
