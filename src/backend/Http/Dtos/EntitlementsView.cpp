/*
 * Moves a set of entitlement values between JSON and a typed record that can be printed and
 * hashed.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/EntitlementsView.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

EntitlementsView EntitlementsView::ReadJson(const JsonObjectReader& reader) {
    return EntitlementsView{
        reader.Text("credits"),
        reader.Text("wnorv"),
        reader.Text("tier")
    };
}

JsonValue EntitlementsView::ToJson() const {
    JsonValue json = JsonValue::object();
    json["credits"] = AuthJsonContext::FromText(Credits);
    json["wnorv"] = AuthJsonContext::FromText(Wnorv);
    json["tier"] = AuthJsonContext::FromText(Tier);
    return json;
}

std::string EntitlementsView::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("EntitlementsView")
        .Add("Credits", Credits)
        .Add("Wnorv", Wnorv)
        .Add("Tier", Tier)
        .Finish();
}

std::size_t EntitlementsView::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, Credits, Wnorv, Tier);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
