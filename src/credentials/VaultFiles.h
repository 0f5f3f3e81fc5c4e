#pragma once

#include <string>

namespace Norv::Vorerev::Credentials::Detail {

// File helpers of the vault and its key file. Operating-system failures raise
// Norv::Base::IOException.

bool FileExists(const std::string& path);
// Creates an empty file readable only by its owner (0600) unless something exists at path.
void CreatePrivateFileIfMissing(const std::string& path);
// Moves from to to, never replacing what is at to. 0 on success, else the errno (EEXIST when
// something is at to).
int TryMoveWithoutReplacing(const std::string& from, const std::string& to) noexcept;
// The same, raising IOException on failure.
void MoveWithoutReplacing(const std::string& from, const std::string& to);

} // namespace Norv::Vorerev::Credentials::Detail
