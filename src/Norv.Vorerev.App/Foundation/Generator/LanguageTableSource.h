#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::Generator {

enum class EntryKind { Property, Translate, Unused };

// One row of the language table file, in file order.
struct LanguageTableEntry {
    std::string Key;
    std::string English;
    std::string Chinese;
    EntryKind Kind = EntryKind::Unused;
    // The name of the text property; the key itself unless the file names another.
    std::string Property;
};

// A language table file that must not reach the build; the message says what and where.
class LanguageTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads and checks the file's text: valid JSON, a root object holding only "entries", each
// entry with a unique identifier key, both languages as text, a known kind, and text property
// names that clash neither with each other, nor with their change signals, nor with the
// members of the settings object.
std::vector<LanguageTableEntry> ReadLanguageTable(std::string_view json);

// The QObject base with one read-only property per text entry.
std::string EmitTextPropertiesHeader(const std::vector<LanguageTableEntry>& entries);

// The static rows of the table, UTF-16 literals with their lengths.
std::string EmitTableData(const std::vector<LanguageTableEntry>& entries);

} // namespace Norv::Vorerev::App::Generator
