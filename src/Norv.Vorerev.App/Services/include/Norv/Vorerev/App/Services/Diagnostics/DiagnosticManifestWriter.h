#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticManifest.h"

#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Services::Diagnostics {

// The two written forms of a manifest.
class DiagnosticManifestWriter {
public:
    // "manifest.json": snake_case keys in member order, absent texts left out, two-blank indent,
    // CR LF line ends and no final one; instants with up to seven fraction digits and their
    // offset; every character outside printable ASCII, and < > & ', as \u escapes. UTF-8, no BOM.
    static std::string ToJson(const DiagnosticManifest& manifest);

    // "manifest.txt": UTF-8 with a BOM, CR LF line ends; the truncation block only when the
    // manifest says something was truncated.
    static std::string ToText(const DiagnosticManifest& manifest);

    // A JSON string literal, quotes included, escaped as above.
    static std::string JsonString(std::string_view utf8);
    // "2025-03-04T05:06:07.1234567+00:00" with the fraction's trailing zeros dropped.
    static std::string JsonInstant(const Norv::Base::Instant& instant);
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
