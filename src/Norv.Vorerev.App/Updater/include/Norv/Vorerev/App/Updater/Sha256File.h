#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Updater {

// Lower-case hexadecimal SHA-256 of a file's bytes. Norv::Base::IOException when it cannot be read.
std::string Sha256OfFile(const std::filesystem::path& file);

// True for 64 hexadecimal digits (either case).
bool IsSha256Text(std::string_view text) noexcept;

// Compares a file's SHA-256 with the expected digest, without regard to case.
bool FileMatchesSha256(const std::filesystem::path& file, std::string_view expected);

} // namespace Norv::Vorerev::App::Updater
