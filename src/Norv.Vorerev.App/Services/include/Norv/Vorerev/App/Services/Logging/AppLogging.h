#pragma once

#include "Norv/Base/Configuration.h"
#include "Norv/Base/ServiceCollection.h"

#include <string>

namespace Norv::Vorerev::App::Services::Logging {

// The default log directory: the per-user data root joined with "logs".
std::string ResolveLogDirectory();

// Registers the program's logging, each a singleton:
// - RollingFileLoggerOptions bound from "Logging:RollingFile" (on first use; a blank Directory
//   becomes the default log directory),
// - RollingFileWriter over those options,
// - CrashLogSink (building it routes crash records through the writer, on the container's clock),
// - IAuditLog: AuditLog in the default log directory with capacity 1024,
// - RollingFileLogSink, and the LoggerFactory (also as ILoggerFactory) with the "Logging"
//   section's category filters, the console sink and the file sink.
// Further sinks are added to the LoggerFactory by their own registration.
Norv::Base::ServiceCollection& ConfigureAppLogging(Norv::Base::ServiceCollection& services,
                                                   const Norv::Base::Configuration& configuration);

} // namespace Norv::Vorerev::App::Services::Logging
