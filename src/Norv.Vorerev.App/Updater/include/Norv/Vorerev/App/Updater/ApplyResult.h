#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace Norv::Vorerev::App::Updater {

// What the apply helper leaves for the next start of the program: the version it tried and,
// when it kept the old copy, why. The program closed for the update, so its window cannot have
// said it; the next start reads the file once and says it there.
struct ApplyResult {
    std::string Version;
    bool Installed = false;
    // Empty when installed.
    std::string Reason;

    std::string ToJson() const;
    // Replaces any earlier result (a private temporary file renamed over it); false when it
    // cannot be written.
    bool Write(const std::filesystem::path& file) const;
    // Reads the result and removes the file, so it is said once. None for a missing file, and
    // for one that is unreadable, far too large, nested past the limit or not a result (that one
    // is removed too). Never throws.
    static std::optional<ApplyResult> Take(const std::filesystem::path& file);
};

} // namespace Norv::Vorerev::App::Updater
