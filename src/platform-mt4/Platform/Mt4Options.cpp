/*
 * Fills the platform and account options from configuration sections and prints them as text. Both
 * Bind functions start from a default-constructed record and let the binder write into its fields
 * by key. The account record needs extra steps for its nested id and its address list.
 */
#include "Norv/Vorerev/Platforms/Mt4/Mt4AccountOptions.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4PlatformOptions.h"

#include "Norv/Base/Configuration.h"
#include "Norv/Base/OptionsBinder.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Platforms::Mt4 {

Mt4PlatformOptions Mt4PlatformOptions::Bind(const Base::Configuration& section) {
    Mt4PlatformOptions options;
    Base::OptionsBinder(section)
        .Bind("ConnectTimeout", options.ConnectTimeout)
        .Bind("OrderTimeoutMs", options.OrderTimeoutMs)
        .Bind("SymbolsCacheTtl", options.SymbolsCacheTtl);
    return options;
}

std::string Mt4PlatformOptions::ToString() const {
    return Core::RecordPrinter("Mt4PlatformOptions")
        .Add("ConnectTimeout", ConnectTimeout)
        .Add("OrderTimeoutMs", OrderTimeoutMs)
        .Add("SymbolsCacheTtl", SymbolsCacheTtl)
        .Finish();
}

Mt4AccountOptions Mt4AccountOptions::Bind(const Base::Configuration& section) {
    Mt4AccountOptions options;
    // The id is a nested section, so its text is read from the key AccountId:Value and not from
    // AccountId itself.
    const Base::Configuration idSection = section.GetSection("AccountId");
    if (idSection.Exists()) {
        Base::OptionsBinder(idSection).Bind("Value", options.AccountId.Value);
    }
    Base::OptionsBinder(section)
        .Bind("Server", options.Server)
        .Bind("ServerAddress", options.ServerAddress)
        .Bind("Login", options.Login);
    const Base::Configuration addresses = section.GetSection("ServerAddresses");
    if (addresses.Exists()) {
        // The list is replaced as a whole, and only if the section exists. A child without a value
        // becomes an empty string: children "a:443" and one valueless entry give {"a:443", ""}.
        // The platform skips blank entries when it builds its connect candidates.
        std::vector<std::string> list;
        for (const auto& child : addresses.GetChildren()) {
            list.push_back(child.Value().value_or(std::string()));
        }
        options.ServerAddresses = std::move(list);
    }
    return options;
}

std::string Mt4AccountOptions::ToString() const {
    return Core::RecordPrinter("Mt4AccountOptions")
        .Add("AccountId", AccountId)
        .Add("Server", Server)
        .Add("ServerAddress", ServerAddress)
        .Add("ServerAddresses", ServerAddresses)
        .Add("Login", Login)
        .Finish();
}

} // namespace Norv::Vorerev::Platforms::Mt4
