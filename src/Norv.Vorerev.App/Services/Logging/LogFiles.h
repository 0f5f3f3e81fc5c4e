#pragma once

#include "Norv/Base/Instant.h"

#include <atomic>
#include <exception>
#include <string>
#include <string_view>

// File helpers shared by the application log, the audit log and the crash line.
namespace Norv::Vorerev::App::Services::Logging::LogFiles {

// "yyyyMMdd" of the instant's UTC day (Gregorian).
std::string UtcDayStamp(const Norv::Base::Instant& instant);
// "yyyy-MM-dd HH:mm:ssZ" of the UTC instant.
std::string UtcTimeText(const Norv::Base::Instant& instant);

// Creates the folder and its missing parents, new ones 0700.
void EnsureFolder(const std::string& directory);

// Appends text to path (created 0600 when missing). 0 on success, else the errno.
int Append(const std::string& path, std::string_view text) noexcept;

// Append; when the folder has vanished it is created again and the append tried once more.
int AppendRecreatingFolder(const std::string& directory, const std::string& path, std::string_view text) noexcept;

// The first time only: one line on standard error saying that writer lost an entry, and why.
void ReportLossOnce(std::atomic<bool>& reported, std::string_view writer, const std::exception_ptr& failure) noexcept;

} // namespace Norv::Vorerev::App::Services::Logging::LogFiles
