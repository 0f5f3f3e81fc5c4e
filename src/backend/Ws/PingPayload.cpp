/*
 * Reads, writes, prints and hashes a ping, whose server time and sequence number may both be
 * absent.
 */
#include "Norv/Vorerev/Auth/Ws/PingPayload.h"

#include "Norv/Vorerev/Auth/AuthJsonContext.h"
#include "Norv/Vorerev/Auth/RecordHash.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Auth::Ws {

PingPayload PingPayload::ReadJson(const JsonObjectReader& reader) {
    // The optional readers keep a missing number apart from a real 0.
    return PingPayload{
        reader.OptionalInstant("serverTime"),
        reader.OptionalInt64("seq")
    };
}

JsonValue PingPayload::ToJson() const {
    JsonValue json = JsonValue::object();
    // Absent values are written as null under their keys, so a ping with neither field still has
    // both members.
    json["serverTime"] = AuthJsonContext::FromInstant(ServerTime);
    json["seq"] = AuthJsonContext::FromInt64(Seq);
    return json;
}

std::string PingPayload::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("PingPayload")
        .Add("ServerTime", ServerTime)
        .Add("Seq", Seq)
        .Finish();
}

std::size_t PingPayload::Hash() const noexcept {
    return Auth::Detail::RecordHash(JsonTypeName, ServerTime, Seq);
}

} // namespace Norv::Vorerev::Auth::Ws
