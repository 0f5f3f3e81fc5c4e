#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace Norv::Vorerev::State {

// The per-user application-data root that every per-user file of the program lives under:
// $XDG_DATA_HOME (else ~/.local/share) / "Norv" / "vorerev". Read from the environment at
// every call, so a test can point it at a temporary folder.
class LocalAppData {
public:
    static constexpr const char* VendorFolder = "Norv";
    static constexpr const char* ProductFolder = "vorerev";

    static std::string Root();

    // $HOME, else the password database's entry. Throws Norv::Base::IOException.
    static std::string HomeDirectory();

    // Creates the directory and its missing parents, each new one readable only by its owner
    // (0700). The directory itself, when it exists with a wider mode and belongs to the current
    // user, is narrowed to 0700; existing parents keep their permissions. Throws
    // Norv::Base::IOException.
    static void EnsurePrivateDirectory(const std::filesystem::path& directory);

    // Why files cannot be made in the folder ("The data folder '...' cannot be written: ..."),
    // or none when they can.
    static std::optional<std::string> CannotWrite(const std::filesystem::path& folder);
};

} // namespace Norv::Vorerev::State
