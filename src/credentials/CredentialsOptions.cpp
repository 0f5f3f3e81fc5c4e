/*
 * Supplies credential options from their defaults alone, whatever the configuration holds, and
 * prints them as a record with no fields added.
 */
#include "Norv/Vorerev/Credentials/CredentialsOptions.h"

#include "Norv/Base/Configuration.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Credentials {

CredentialsOptions CredentialsOptions::Bind(const Norv::Base::Configuration&) { return {}; }

std::string CredentialsOptions::ToString() const { return Norv::Vorerev::Core::RecordPrinter("CredentialsOptions").Finish(); }

} // namespace Norv::Vorerev::Credentials
