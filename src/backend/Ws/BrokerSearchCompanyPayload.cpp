/*
 * Converts one company of a broker search result to and from JSON and gives it a printable text
 * and a hash.
 */
#include "Norv/Vorerev/Auth/Ws/BrokerSearchCompanyPayload.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Ws {

BrokerSearchCompanyPayload BrokerSearchCompanyPayload::ReadJson(const JsonObjectReader& reader) {
    // Filled by position, so these reads must keep the order of the struct's fields.
    return BrokerSearchCompanyPayload{
        reader.Text("company"),
        reader.List<BrokerSearchServerPayload>("servers")
    };
}

JsonValue BrokerSearchCompanyPayload::ToJson() const {
    JsonValue json = JsonValue::object();
    json["company"] = AuthJsonContext::FromText(Company);
    json["servers"] = AuthJsonContext::FromList(Servers);
    return json;
}

// Shows the list's type name, or an empty text when there is no list; the servers themselves are
// not printed.
std::string BrokerSearchCompanyPayload::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("BrokerSearchCompanyPayload")
        .Add("Company", Company)
        .Add("Servers", std::string_view(Servers ? "List<BrokerSearchServerPayload>" : ""))
        .Finish();
}

std::size_t BrokerSearchCompanyPayload::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, Company, Servers);
}

} // namespace Norv::Vorerev::Auth::Ws
