#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Auth/JsonObjectReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Auth::Ws {

// A diagnostic report; bound to no kind, for subscribers that want it.
struct DiagnosticReportPayload {
    std::optional<std::string> Level;
    std::optional<std::string> Code;
    std::optional<JsonValue> Detail;

    static constexpr std::string_view JsonTypeName = "DiagnosticReportPayload";

    static DiagnosticReportPayload ReadJson(const JsonObjectReader& reader);
    JsonValue ToJson() const;
    // "DiagnosticReportPayload { Level = ... }"
    std::string ToString() const;
    std::size_t Hash() const noexcept;

    bool operator==(const DiagnosticReportPayload&) const = default;
};

} // namespace Norv::Vorerev::Auth::Ws
