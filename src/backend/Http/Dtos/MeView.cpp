/*
 * Describes a signed-in subject along with its wallets and entitlements, in a record that converts
 * to and from JSON.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/MeView.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

MeView MeView::ReadJson(const JsonObjectReader& reader) {
    return MeView{
        reader.Text("subjectId"),
        reader.Text("subjectType"),
        reader.Text("address"),
        reader.List<WalletInfo>("wallets"),
        reader.Record<EntitlementsView>("entitlements")
    };
}

JsonValue MeView::ToJson() const {
    JsonValue json = JsonValue::object();
    json["subjectId"] = AuthJsonContext::FromText(SubjectId);
    json["subjectType"] = AuthJsonContext::FromText(SubjectType);
    json["address"] = AuthJsonContext::FromText(Address);
    json["wallets"] = AuthJsonContext::FromList(Wallets);
    json["entitlements"] = AuthJsonContext::FromRecord(Entitlements);
    return json;
}

std::string MeView::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("MeView")
        .Add("SubjectId", SubjectId)
        .Add("SubjectType", SubjectType)
        .Add("Address", Address)
        .Add("Wallets", std::string_view(Wallets ? "List<WalletInfo>" : ""))
        .Add("Entitlements", Entitlements)
        .Finish();
}

std::size_t MeView::Hash() const noexcept {
    // The wallets do take part in the hash, unlike in the printed form.
    return Auth::Detail::RecordHash(JsonTypeName, SubjectId, SubjectType, Address, Wallets, Entitlements);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
