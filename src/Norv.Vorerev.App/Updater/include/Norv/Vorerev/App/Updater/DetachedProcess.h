#pragma once

#include <string>
#include <vector>

namespace Norv::Vorerev::App::Updater {

// Starts a program that outlives its starter: in a session of its own, re-parented away from
// the caller, with no file descriptor of the caller except standard input, output and error
// (those three point at /dev/null). Returns false when it could not be started (the program
// missing or not executable included).
bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments);

} // namespace Norv::Vorerev::App::Updater
