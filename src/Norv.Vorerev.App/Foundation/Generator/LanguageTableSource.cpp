#include "LanguageTableSource.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace Norv::Vorerev::App::Generator {

namespace {

using Json = nlohmann::json;

// Members of the settings object and its bases. A text property of one of these names would
// silently shadow the member (or be shadowed by it), so the build stops instead.
constexpr std::array ReservedNames{
    // The settings object's own surface.
    "Language", "LanguagePropertyChanged", "LanguageChanged", "SetLanguage", "ThemeMode",
    "ThemeModeChanged", "SetThemeMode", "LanguageCode", "LanguageCodeChanged", "Culture",
    "Translate", "TranslateHorizon", "TranslateRiskTier", "TranslateStrategyTypeName",
    "FormatSupportFeedbackSendCooldown", "IsSystemThemeSelected", "IsSystemThemeSelectedChanged",
    "IsLightThemeSelected", "IsLightThemeSelectedChanged", "IsDarkThemeSelected",
    "IsDarkThemeSelectedChanged", "UseEnglishCommand", "UseChineseCommand", "UseSystemThemeCommand",
    "UseLightThemeCommand", "UseDarkThemeCommand", "ToggleThemeCommand", "ToggleLanguageCommand",
    "ApplyTheme", "RefreshResolvedTheme", "ToggleResolvedTheme", "ToggleLanguage", "LoadBitmap",
    "ResolveAppNameToken", "RaiseTextPropertiesChanged", "TextAt", "TextPropertyCount",
    // Names the settings object announces without a property behind them.
    "Item", "ThemeGlyph", "ResolvedThemeLabel", "LockupLogo", "CurrentThemeModeLabel",
    "SelectedThemeIndex", "ToggleThemeLabel", "ToggleLanguageLabel", "SettingsLabel", "LanguageGlyph",
    "CurrentLanguageLabel", "SelectedLanguageIndex",
    // The notifying base.
    "PropertyChanging", "PropertyChanged", "SetProperty", "OnPropertyChanging", "OnPropertyChanged",
    "AssertOwningThread"};

const char* KindName(EntryKind kind) {
    switch (kind) {
    case EntryKind::Property: return "Property";
    case EntryKind::Translate: return "Translate";
    case EntryKind::Unused: return "Unused";
    }
    return "Unused";
}

bool IsIdentifier(const std::string& text, bool upperFirst) {
    if (text.empty()) {
        return false;
    }
    const auto first = static_cast<unsigned char>(text.front());
    const bool firstOk = upperFirst ? (first >= 'A' && first <= 'Z')
                                    : ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_');
    if (!firstOk) {
        return false;
    }
    return std::all_of(text.begin() + 1, text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
    });
}

[[noreturn]] void Fail(const std::string& message) { throw LanguageTableError(message); }

std::string Where(std::size_t index, const std::string& key) {
    std::string where = "entry " + std::to_string(index + 1);
    if (!key.empty()) {
        where += " (\"" + key + "\")";
    }
    return where;
}

std::string RequireText(const Json& entry, const char* member, const std::string& where, bool language) {
    const auto found = entry.find(member);
    if (found == entry.end()) {
        Fail(where + ": " + (language ? "missing language \"" : "missing member \"") + member + "\"");
    }
    if (!found->is_string()) {
        Fail(where + ": \"" + member + "\" must be a text");
    }
    return found->get<std::string>();
}

// Decodes UTF-8 that the JSON reader has already checked.
std::vector<char32_t> CodePoints(const std::string& text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t point = lead;
        if (lead >= 0xF0) {
            extra = 3;
            point = lead & 0x07;
        } else if (lead >= 0xE0) {
            extra = 2;
            point = lead & 0x0F;
        } else if (lead >= 0xC0) {
            extra = 1;
            point = lead & 0x1F;
        }
        for (int k = 1; k <= extra; ++k) {
            point = (point << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        points.push_back(point);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return points;
}

// A UTF-16 literal and its length in code units. Everything outside printable ASCII is a
// universal character name, so the generated file is plain ASCII.
std::string Literal(const std::string& text) {
    std::ostringstream out;
    std::size_t units = 0;
    out << "{u\"";
    for (const char32_t point : CodePoints(text)) {
        units += point > 0xFFFF ? 2 : 1;
        if (point == U'"' || point == U'\\') {
            out << '\\' << static_cast<char>(point);
        } else if (point >= 0x20 && point < 0x7F) {
            out << static_cast<char>(point);
        } else {
            char buffer[16];
            if (point > 0xFFFF) {
                std::snprintf(buffer, sizeof buffer, "\\U%08X", static_cast<unsigned>(point));
            } else {
                std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(point));
            }
            out << buffer;
        }
    }
    out << "\", " << units << "}";
    return out.str();
}

} // namespace

std::vector<LanguageTableEntry> ReadLanguageTable(std::string_view json) {
    // The reader keeps the last of two equal member names; a repeated "en" would silently
    // drop a text, so repeats are refused while parsing.
    std::vector<std::set<std::string>> open;
    const Json::parser_callback_t noRepeats = [&open](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            open.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            if (!open.empty()) {
                open.pop_back();
            }
            break;
        case Json::parse_event_t::key:
            if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second) {
                Fail("member \"" + parsed.get<std::string>() + "\" appears twice in one object");
            }
            break;
        default:
            break;
        }
        return true;
    };

    Json root;
    try {
        root = Json::parse(json.begin(), json.end(), noRepeats);
    } catch (const Json::exception& error) {
        Fail(std::string("not valid JSON: ") + error.what());
    }

    if (!root.is_object()) {
        Fail("the root must be an object");
    }
    for (const auto& member : root.items()) {
        if (member.key() != "entries") {
            Fail("unknown root member \"" + member.key() + "\"");
        }
    }
    const auto entriesFound = root.find("entries");
    if (entriesFound == root.end() || !entriesFound->is_array()) {
        Fail("the root must hold an \"entries\" array");
    }

    std::vector<LanguageTableEntry> entries;
    std::map<std::string, std::size_t> keys;
    std::map<std::string, std::string> names; // generated or reserved name -> what owns it
    for (const char* reserved : ReservedNames) {
        names.emplace(reserved, "a member of the settings object");
    }

    const Json& list = *entriesFound;
    for (std::size_t index = 0; index < list.size(); ++index) {
        const Json& item = list[index];
        if (!item.is_object()) {
            Fail(Where(index, {}) + ": must be an object");
        }
        LanguageTableEntry entry;
        entry.Key = RequireText(item, "key", Where(index, {}), false);
        const std::string where = Where(index, entry.Key);
        for (const auto& member : item.items()) {
            static const std::set<std::string> known{"key", "en", "zh", "kind", "property"};
            if (!known.contains(member.key())) {
                Fail(where + ": unknown member \"" + member.key() + "\"");
            }
        }
        if (!IsIdentifier(entry.Key, false)) {
            Fail(where + ": the key must be a name of letters, digits and '_'");
        }
        if (const auto [it, added] = keys.emplace(entry.Key, index); !added) {
            Fail(where + ": duplicate key, first in " + Where(it->second, entry.Key));
        }
        entry.English = RequireText(item, "en", where, true);
        entry.Chinese = RequireText(item, "zh", where, true);
        const std::string kind = RequireText(item, "kind", where, false);
        if (kind == "property") {
            entry.Kind = EntryKind::Property;
        } else if (kind == "translate") {
            entry.Kind = EntryKind::Translate;
        } else if (kind == "unused") {
            entry.Kind = EntryKind::Unused;
        } else {
            Fail(where + ": kind \"" + kind + "\" is none of \"property\", \"translate\", \"unused\"");
        }

        if (item.contains("property")) {
            if (entry.Kind != EntryKind::Property) {
                Fail(where + ": only a \"property\" entry names a property");
            }
            entry.Property = RequireText(item, "property", where, false);
            if (entry.Property == entry.Key) {
                Fail(where + ": \"property\" repeats the key; leave it out");
            }
        } else if (entry.Kind == EntryKind::Property) {
            entry.Property = entry.Key;
        }

        if (entry.Kind == EntryKind::Property) {
            if (!IsIdentifier(entry.Property, true)) {
                Fail(where + ": property name \"" + entry.Property +
                     "\" must start with a capital letter and hold only letters, digits and '_'");
            }
            const std::string owner = "the text property of " + Where(index, entry.Key);
            for (const std::string& name : {entry.Property, entry.Property + "Changed"}) {
                if (const auto [it, added] = names.emplace(name, owner); !added) {
                    Fail(where + ": name clash: \"" + name + "\" is already " + it->second);
                }
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string EmitTextPropertiesHeader(const std::vector<LanguageTableEntry>& entries) {
    std::ostringstream out;
    int count = 0;
    for (const auto& entry : entries) {
        count += entry.Kind == EntryKind::Property ? 1 : 0;
    }
    out << "#pragma once\n\n"
           "// Generated from LanguageTable.json by norv_language_table_generator; do not edit.\n\n"
           "#include \"Norv/Vorerev/App/ObservableObject.h\"\n\n"
           "#include <QString>\n\n"
           "namespace Norv::Vorerev::App {\n\n"
           "// The text properties of the settings object: one read-only property per text entry of\n"
           "// the language table, named as the entry and read afresh from the table on every read.\n"
           "class AppSettingsTextProperties : public ObservableObject {\n"
           "    Q_OBJECT\n";
    for (const auto& entry : entries) {
        if (entry.Kind == EntryKind::Property) {
            out << "    Q_PROPERTY(QString " << entry.Property << " READ " << entry.Property << " NOTIFY "
                << entry.Property << "Changed)\n";
        }
    }
    out << "public:\n"
           "    static constexpr int TextPropertyCount = "
        << count << ";\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].Kind == EntryKind::Property) {
            out << "    QString " << entries[i].Property << "() const { return TextAt(" << i << "); }\n";
        }
    }
    out << "\nsignals:\n";
    for (const auto& entry : entries) {
        if (entry.Kind == EntryKind::Property) {
            out << "    void " << entry.Property << "Changed();\n";
        }
    }
    out << "\nprotected:\n"
           "    explicit AppSettingsTextProperties(QObject* parent) : ObservableObject(parent) {}\n\n"
           "    // The text of table row `ordinal` in the current language, \"{appName}\" filled in.\n"
           "    virtual QString TextAt(int ordinal) const = 0;\n"
           "};\n\n"
           "} // namespace Norv::Vorerev::App\n";
    return out.str();
}

std::string EmitTableData(const std::vector<LanguageTableEntry>& entries) {
    std::ostringstream out;
    out << "// Generated from LanguageTable.json by norv_language_table_generator; do not edit.\n\n"
           "#include \"LanguageTableData.h\"\n\n"
           "namespace Norv::Vorerev::App::Detail {\n\n"
           "const LanguageTableRow LanguageTableRows[] = {\n";
    for (const auto& entry : entries) {
        out << "    {" << Literal(entry.Key) << ", " << Literal(entry.English) << ", " << Literal(entry.Chinese)
            << ", LanguageTableKind::" << KindName(entry.Kind) << ", " << Literal(entry.Property) << "},\n";
    }
    if (entries.empty()) {
        out << "    {{u\"\", 0}, {u\"\", 0}, {u\"\", 0}, LanguageTableKind::Unused, {u\"\", 0}},\n";
    }
    out << "};\n\n"
           "const int LanguageTableRowCount = "
        << entries.size() << ";\n\n"
           "} // namespace Norv::Vorerev::App::Detail\n";
    return out.str();
}

} // namespace Norv::Vorerev::App::Generator
