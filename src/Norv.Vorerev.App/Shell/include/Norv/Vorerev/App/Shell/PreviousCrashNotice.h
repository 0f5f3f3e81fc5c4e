#pragma once

#include <string>

namespace Norv::Base {
class ServiceProvider;
}

namespace Norv::Vorerev::App::Shell {

// Start-up's part for a run that a fatal signal ended: the crash marker it left becomes one
// crash report (through the process's crash-report client) and one notice that the program
// ended unexpectedly, in the log and as a toast. True when there was a marker. UI thread,
// after the crash sink and the crash-report host are up; never throws.
bool NoticePreviousCrash(Norv::Base::ServiceProvider& services, const std::string& markerPath);

} // namespace Norv::Vorerev::App::Shell
