/*
 * Turns a diagnostic manifest into two texts: indented JSON and a short plain report. ToJson walks
 * the manifest in a fixed order through a small writer that tracks depth, commas and names. Names
 * and text values pass through JsonString, which decodes UTF-8 and writes plain ASCII. ToText
 * gives counts where the JSON has broker and event details. Both break lines with CR LF and keep
 * no state between calls.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticManifestWriter.h"

#include <cstdint>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

void AppendUnit(std::string& out, std::uint32_t unit) {
    out += "\\u";
    out += HexDigits[(unit >> 12) & 0xF];
    out += HexDigits[(unit >> 8) & 0xF];
    out += HexDigits[(unit >> 4) & 0xF];
    out += HexDigits[unit & 0xF];
}

// Decodes one UTF-8 sequence at text[i]; an invalid one gives U+FFFD and consumes one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        ++i;
        return U'\uFFFD';
    }
    // The text ends inside the sequence. Consuming only the lead byte leaves the bytes after it to
    // be judged on their own, so E2 82 at the end gives two replacement characters.
    if (i + length > text.size()) {
        ++i;
        return U'\uFFFD';
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return U'\uFFFD';
        }
        // Each continuation byte adds six bits: C3 A9 starts at 3 and becomes 3 * 64 + 41 = 233,
        // which is U+00E9.
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by length, which is 2 to 4 here. A value below its entry was written in more bytes
    // than it needs, such as C0 80 for 0, and is refused like surrogates and values past U+10FFFF.
    static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < Smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++i;
        return U'\uFFFD';
    }
    i += length;
    return value;
}

// Writes JSON text piece by piece, with no check that calls are balanced or that a name gets a
// value; the caller must keep that order. One m_hasItems flag serves all depths: Open clears it
// for the new level, and Close sets it because the closed container is itself an item of its
// parent.
class IndentedJson {
public:
    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }

    void Name(std::string_view name) {
        Separate();
        m_out += DiagnosticManifestWriter::JsonString(name);
        m_out += ": ";
        // Tells the next Separate to stay on this line, so the value follows its name.
        m_afterName = true;
    }
    // The text goes out unchanged, so it must already be valid JSON.
    void Raw(std::string_view text) {
        Separate();
        m_out += text;
        m_hasItems = true;
    }
    void String(std::string_view text) { Raw(DiagnosticManifestWriter::JsonString(text)); }
    void Bool(bool value) { Raw(value ? "true" : "false"); }
    void Int(std::int64_t value) { Raw(std::to_string(value)); }
    void Instant(const Norv::Base::Instant& value) { Raw(DiagnosticManifestWriter::JsonInstant(value)); }

    // Absent texts are left out with their names.
    void OptionalProperty(std::string_view name, const std::optional<std::string>& value) {
        if (!value) return;
        Name(name);
        String(*value);
    }
    void Property(std::string_view name, std::string_view value) {
        Name(name);
        String(value);
    }

    // Moves the text out, so the writer is finished after this.
    std::string Take() { return std::move(m_out); }

private:
    void Open(char bracket) {
        Separate();
        m_out += bracket;
        ++m_depth;
        m_hasItems = false;
    }
    void Close(char bracket) {
        --m_depth;
        // An empty container gets no line break and closes as [] or {} on the line that opened it.
        if (m_hasItems) NewLine();
        m_out += bracket;
        m_hasItems = true;
    }
    // Before a value or a name: a comma after an earlier item, then a new indented line.
    void Separate() {
        if (m_afterName) {
            m_afterName = false;
            return;
        }
        // The root value gets neither comma nor line break.
        if (m_depth == 0) return;
        if (m_hasItems) m_out += ',';
        NewLine();
    }
    void NewLine() {
        m_out += "\r\n";
        m_out.append(static_cast<std::size_t>(m_depth) * 2, ' ');
    }

    std::string m_out;
    int m_depth = 0;
    bool m_hasItems = false;
    bool m_afterName = false;
};

void WriteStringList(IndentedJson& json, std::string_view name, const std::vector<std::string>& items) {
    json.Name(name);
    json.BeginArray();
    for (const std::string& item : items) json.String(item);
    json.EndArray();
}

} // namespace

std::string DiagnosticManifestWriter::JsonString(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, i);
        switch (c) {
        // Here continue goes on with the for loop, past the general escape below.
        case U'"': out += "\\\""; continue;
        case U'\\': out += "\\\\"; continue;
        case U'\b': out += "\\b"; continue;
        case U'\f': out += "\\f"; continue;
        case U'\n': out += "\\n"; continue;
        case U'\r': out += "\\r"; continue;
        case U'\t': out += "\\t"; continue;
        default: break;
        }
        // HTML-sensitive characters are escaped too, so the text is safe pasted into a page.
        const bool escape = c < 0x20 || c > 0x7E || c == U'<' || c == U'>' || c == U'&' || c == U'\'';
        if (!escape) {
            out += static_cast<char>(c);
        } else if (c > 0xFFFF) {
            const char32_t v = c - 0x10000;
            AppendUnit(out, 0xD800 + (v >> 10));
            AppendUnit(out, 0xDC00 + (v & 0x3FF));
        } else {
            AppendUnit(out, c);
        }
    }
    out += '"';
    return out;
}

std::string DiagnosticManifestWriter::JsonInstant(const Norv::Base::Instant& instant) {
    // "yyyy-MM-ddTHH:mm:ss.fffffff+hh:mm"
    std::string text = instant.ToRoundTrip();
    const std::size_t dot = text.find('.');
    if (dot != std::string::npos) {
        const std::size_t first = dot + 1;
        // One past the seven fraction digits of the format. A fraction of .1200000 is cut to .12,
        // and .0000000 goes together with its dot; the offset after it stays.
        const std::size_t end = dot + 8;
        std::size_t last = end;
        while (last > first && text[last - 1] == '0') --last;
        if (last == first) {
            text.erase(dot, end - dot);
        } else {
            text.erase(last, end - last);
        }
    }
    return '"' + text + '"';
}

std::string DiagnosticManifestWriter::ToJson(const DiagnosticManifest& m) {
    IndentedJson json;
    json.BeginObject();
    json.Name("schema_version");
    json.Int(m.SchemaVersion);
    json.Name("generated_utc");
    json.Instant(m.GeneratedUtc);
    json.Property("app_version", m.AppVersion);
    json.Property("assembly_version", m.AssemblyVersion);
    json.Property("qt_runtime", m.QtRuntime);
    json.Property("os_description", m.OsDescription);
    json.Property("os_architecture", m.OsArchitecture);
    json.Property("process_architecture", m.ProcessArchitecture);
    json.Property("runtime_id", m.RuntimeId);
    json.Property("culture", m.Culture);
    json.Property("time_zone_id", m.TimeZoneId);
    json.Name("process_uptime_seconds");
    json.Int(m.ProcessUptimeSeconds);
    json.Name("working_set_mb");
    json.Int(m.WorkingSetMb);
    json.Name("gc_total_memory_mb");
    json.Int(m.GcTotalMemoryMb);
    // A missing value leaves out the key as well, while empty lists below are still written as [].
    json.OptionalProperty("user_message", m.UserMessage);
    json.OptionalProperty("contact_email", m.ContactEmail);

    json.Name("brokers");
    json.BeginArray();
    for (const ManifestBroker& b : m.Brokers) {
        json.BeginObject();
        json.Property("id", b.Id);
        json.Property("display_name", b.DisplayName);
        json.OptionalProperty("company_name", b.CompanyName);
        json.Property("platform", b.Platform);
        json.Property("server", b.Server);
        json.OptionalProperty("server_address", b.ServerAddress);
        json.Property("login", b.Login);
        json.Name("enabled");
        json.Bool(b.Enabled);
        json.Name("created_at");
        json.Instant(b.CreatedAt);
        json.Name("updated_at");
        json.Instant(b.UpdatedAt);
        json.Property("connection_state", b.ConnectionState);
        json.EndObject();
    }
    json.EndArray();

    json.Name("recent_sentry_event_ids");
    json.BeginArray();
    for (const ManifestSentryEvent& e : m.RecentSentryEventIds) {
        json.BeginObject();
        json.Property("id", e.Id);
        json.Name("captured_at");
        json.Instant(e.CapturedAt);
        json.OptionalProperty("message", e.Message);
        json.EndObject();
    }
    json.EndArray();

    json.Name("truncation");
    json.BeginObject();
    json.Name("was_truncated");
    json.Bool(m.Truncation.WasTruncated);
    json.Name("kept_app_log_days");
    json.Int(m.Truncation.KeptAppLogDays);
    json.Name("kept_audit_log_days");
    json.Int(m.Truncation.KeptAuditLogDays);
    WriteStringList(json, "omitted_reasons", m.Truncation.OmittedReasons);
    json.EndObject();

    WriteStringList(json, "excluded", m.Excluded);
    json.Property("state_db_backup_method", m.StateDbBackupMethod);
    json.Name("wal_merged");
    json.Bool(m.WalMerged);
    json.EndObject();
    return json.Take();
}

std::string DiagnosticManifestWriter::ToText(const DiagnosticManifest& m) {
    // The UTF-8 byte order mark, which lets text editors recognise the encoding.
    std::string out = "\xEF\xBB\xBF";
    const auto line = [&out](std::string_view text) {
        out += text;
        out += "\r\n";
    };
    // The Z added below is a literal, so the time has to be converted to UTC first.
    const Norv::Base::Instant utc = m.GeneratedUtc.ToUniversal();
    line("Norv Vorerev Diagnostic Report");
    line("Generated: " + utc.ToString("yyyy-MM-dd HH:mm:ss") + "Z");
    line("App Version: " + m.AppVersion);
    line("Assembly: " + m.AssemblyVersion);
    line("Qt Runtime: " + m.QtRuntime);
    line("OS: " + m.OsDescription + " (" + m.OsArchitecture + ")");
    line("Process: " + m.ProcessArchitecture);
    line("Runtime: " + m.RuntimeId);
    line("Culture: " + m.Culture);
    line("Time Zone: " + m.TimeZoneId);
    line("Brokers: " + std::to_string(m.Brokers.size()));
    line("Recent Sentry events: " + std::to_string(m.RecentSentryEventIds.size()));
    line("State DB: " + m.StateDbBackupMethod);
    if (m.Truncation.WasTruncated) {
        line("");
        line("Truncation:");
        for (const std::string& reason : m.Truncation.OmittedReasons) line("  - " + reason);
    }
    return out;
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
