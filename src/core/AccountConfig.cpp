/*
 * Builds the text form of an account configuration by chaining labelled fields into a
 * RecordPrinter. Labels are literals, so renaming a member does not change its label.
 */
#include "Norv/Vorerev/Core/AccountConfig.h"

#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Core {

std::string AccountConfig::ToString() const {
    return RecordPrinter("AccountConfig")
        .Add("Name", Name)
        .Add("Platform", Platform)
        .Add("Server", Server)
        .Add("Login", Login)
        .Add("AccountName", AccountName)
        .Add("ServerAddress", ServerAddress)
        .Add("CompanyName", CompanyName)
        .Add("ServerAddresses", ServerAddresses)
        .Finish();
}

} // namespace Norv::Vorerev::Core
