#pragma once

#include "Norv/Base/Gate.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/Auth/Identity/IDeviceIdentityProvider.h"
#include "Norv/Vorerev/Auth/Identity/MachineIdentitySeed.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Auth::Identity {

// The identity of this installation. With a machine seed it is derived from it and is the same
// on every start without anything stored; without one a random identity is kept in
// "device-identity.json" (owner-only, replaced atomically) and read back on later starts.
// Computed once per provider; the computation runs on the thread pool.
class DeviceIdentityProvider final : public IDeviceIdentityProvider {
public:
    // Blocking; runs on a pool thread. Nothing when the machine offers no usable value.
    using SeedReader = std::function<std::optional<MachineIdentitySeed>(std::stop_token)>;

    static constexpr const char* FileName = "device-identity.json";
    static constexpr const char* MachineIdSource = "linux-machine-id";
    static constexpr const char* FallbackSource = "fallback";
    // Starts every hashed text, so every id depends on it; changing it changes every identity.
    static constexpr std::string_view DerivationLabel = "Norv.Vorerev.Desktop/device-id/v01";

    // DefaultStorageDirectory() / "device-identity.json", seed from ReadMachineIdSeed.
    explicit DeviceIdentityProvider(std::shared_ptr<Norv::Base::ITimeProvider> clock);
    DeviceIdentityProvider(std::string storagePath, SeedReader seedReader,
                           std::shared_ptr<Norv::Base::ITimeProvider> clock);

    static std::string DefaultStorageDirectory();

    QCoro::Task<DeviceIdentity> GetAsync(std::stop_token token) override;
    // The same, blocking the calling thread.
    DeviceIdentity Get(std::stop_token token = {});

    // The first non-blank of /etc/machine-id and /var/lib/dbus/machine-id (or the given files),
    // with Source "linux-machine-id"; unreadable files count as missing.
    static std::optional<MachineIdentitySeed> ReadMachineIdSeed();
    static std::optional<MachineIdentitySeed> ReadMachineIdSeed(const std::vector<std::string>& paths);

    // Trimmed, ASCII lower-cased value hashed with the label and the source.
    static DeviceIdentity CreateFromSeed(const MachineIdentitySeed& seed);
    // SHA-256 of the text, version nibble 5 and variant bits 10, as 8-4-4-4-12 lower-case hex.
    static std::string CreateDeterministicGuid(std::string_view text);
    static std::string Sha256Hex(std::string_view text);
    // The usual UUID forms (32 digits, hyphenated, in braces or parentheses; white space around
    // allowed) in canonical lower-case hyphenated form; nothing for anything else.
    static std::optional<std::string> CanonicalUuid(std::string_view text);

private:
    DeviceIdentity ReadOrCreateStoredIdentity(std::stop_token token);
    std::optional<DeviceIdentity> TryReadStoredIdentity() const;
    void WriteStoredIdentity(const DeviceIdentity& identity, std::stop_token token) const;

    Norv::Base::Gate m_gate;
    std::string m_path;
    SeedReader m_seedReader;
    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    mutable std::mutex m_cacheMutex;
    std::optional<DeviceIdentity> m_cached;
};

} // namespace Norv::Vorerev::Auth::Identity
