/*
 * Decides which folder holds the state data: the root while no identity is set, else a folder
 * under "identities" named by a hash of the identity key. The key and folder name change together
 * under one mutex, so a reader on another thread never sees one without the other.
 */
#include "Norv/Vorerev/State/StateDataScope.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/State/LocalAppData.h"

#include <openssl/evp.h>

#include <filesystem>

namespace Norv::Vorerev::State {

namespace {
// A missing or blank directory means the default root.
std::string ChooseRoot(const std::optional<std::string>& rootDirectory) {
    if (Norv::Base::IsBlank(rootDirectory)) return LocalAppData::Root();
    return *rootDirectory;
}
} // namespace

StateDataScope::StateDataScope() : m_root(LocalAppData::Root()) {}

StateDataScope::StateDataScope(std::optional<std::string> rootDirectory) : m_root(ChooseRoot(rootDirectory)) {}

std::string StateDataScope::CurrentDirectory() const {
    std::lock_guard lock(m_mutex);
    if (!m_folderName) return m_root;
    return (std::filesystem::path(m_root) / "identities" / *m_folderName).string();
}

std::optional<std::string> StateDataScope::IdentityKey() const {
    std::lock_guard lock(m_mutex);
    return m_identityKey;
}

void StateDataScope::SetIdentity(std::string_view identityKey) {
    if (Norv::Base::IsBlank(identityKey))
        throw Norv::Base::ArgumentException(
            "The value cannot be an empty string or composed entirely of whitespace.", "identityKey");
    std::string trimmed(Norv::Base::Trim(identityKey));
    // Hashed before the lock is taken, so a failure leaves the previous identity in place.
    std::string folder = FolderNameFor(trimmed);
    std::lock_guard lock(m_mutex);
    m_identityKey = std::move(trimmed);
    m_folderName = std::move(folder);
}

void StateDataScope::ClearIdentity() {
    std::lock_guard lock(m_mutex);
    m_identityKey.reset();
    m_folderName.reset();
}

// The name is a lowercase hex SHA-256, 64 characters long, so characters in the key that a path
// could not hold do no harm.
std::string StateDataScope::FolderNameFor(std::string_view trimmedKey) {
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(trimmedKey.data(), trimmedKey.size(), hash, &length, EVP_sha256(), nullptr) != 1)
        throw Norv::Base::InvalidOperationException("SHA-256 hashing failed.");
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        text += Hex[hash[i] >> 4];
        text += Hex[hash[i] & 0x0F];
    }
    return text;
}

} // namespace Norv::Vorerev::State
