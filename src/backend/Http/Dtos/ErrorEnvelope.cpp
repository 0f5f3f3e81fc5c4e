/*
 * Represents an error body with a code and a message, convertible to and from JSON, printable and
 * hashable.
 */
#include "Norv/Vorerev/Auth/Http/Dtos/ErrorEnvelope.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Http::Dtos {

ErrorEnvelope ErrorEnvelope::ReadJson(const JsonObjectReader& reader) {
    // Code comes first because values are assigned by position. With the two lines swapped, the
    // message would land in Code and any comparison with a known code would miss.
    return ErrorEnvelope{
        reader.Text("code"),
        reader.Text("message")
    };
}

JsonValue ErrorEnvelope::ToJson() const {
    JsonValue json = JsonValue::object();
    json["code"] = AuthJsonContext::FromText(Code);
    json["message"] = AuthJsonContext::FromText(Message);
    return json;
}

std::string ErrorEnvelope::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("ErrorEnvelope")
        .Add("Code", Code)
        .Add("Message", Message)
        .Finish();
}

std::size_t ErrorEnvelope::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, Code, Message);
}

} // namespace Norv::Vorerev::Auth::Http::Dtos
