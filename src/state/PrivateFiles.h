#pragma once

#include <stop_token>
#include <string>

namespace Norv::Vorerev::State::Detail {

// File helpers for the per-user stores: every file they create is readable only by its owner.
// Failures of the operating system raise Norv::Base::IOException.

bool FileExists(const std::string& path);
// Creates an empty file with mode 0600 unless something exists at path.
void CreatePrivateFileIfMissing(const std::string& path);
// Byte copy in 81,920-byte blocks; the target is created or truncated with mode 0600.
// The token is checked between blocks (OperationCanceledException).
void CopyToPrivateFile(const std::string& source, const std::string& target, std::stop_token token = {});
// True when a file was removed; false when there was none.
bool RemoveFileIfExists(const std::string& path);

} // namespace Norv::Vorerev::State::Detail
