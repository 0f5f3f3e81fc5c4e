/*
 * Pairs a wallet address with a primary marker, in the form MeView uses for the entries of its
 * wallet list.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/WalletInfo.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

WalletInfo WalletInfo::ReadJson(const JsonObjectReader& reader) {
    return WalletInfo{
        reader.Text("address"),
        reader.Flag("primary")
    };
}

JsonValue WalletInfo::ToJson() const {
    JsonValue json = JsonValue::object();
    json["address"] = AuthJsonContext::FromText(Address);
    json["primary"] = JsonValue(Primary);
    return json;
}

std::string WalletInfo::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("WalletInfo")
        .Add("Address", Address)
        .Add("Primary", Primary)
        .Finish();
}

std::size_t WalletInfo::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, Address, Primary);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
