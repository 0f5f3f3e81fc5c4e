#pragma once

#include "Norv/Vorerev/Credentials/IProtectionKeyStore.h"

#include <string>

namespace Norv::Vorerev::Credentials {

// The data protector's key in the desktop's Secret Service (the keyring the desktop unlocks
// at login), through libsecret: one item in the default collection, labelled for this program,
// with the attributes "application" = ApplicationName and "scope" = the data folder whose
// files the key protects. The key travels as Base64 text over the service's encrypted session.
//
// The session bus is the environment's ($DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus);
// without one the store is Unavailable, and no bus is ever launched for the purpose. Nothing
// ever prompts: a locked keyring is reported as Locked and left locked. Every call opens the
// service anew and lets it go before returning; the calls block (each D-Bus call is bounded by
// CallTimeoutMs), so they belong on a worker thread.
class SecretServiceKeyStore final : public IProtectionKeyStore {
public:
    static constexpr const char* SchemaName = "org.norv.Vorerev.DataProtectionKey";
    static constexpr const char* ApplicationName = "norv.vorerev";
    static constexpr const char* ServiceName = "org.freedesktop.secrets";
    static constexpr int CallTimeoutMs = 15000;

    explicit SecretServiceKeyStore(std::string dataFolder);

    const std::string& DataFolder() const noexcept { return m_dataFolder; }
    std::string Label() const;

    KeyStoreResult Read() override;
    KeyStoreResult Write(std::span<const std::uint8_t> key) override;
    std::string Name() const override { return "the Secret Service"; }

    // The session bus address the environment names, or empty when there is none.
    static std::string SessionBusAddress();

private:
    const std::string m_dataFolder;
};

} // namespace Norv::Vorerev::Credentials
