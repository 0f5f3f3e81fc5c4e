#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

namespace Norv::Vorerev::App {

// How the program reads a key: as a text property of the settings object, only through
// Translate, or not at all (carried in the table all the same).
enum class LanguageTableKind : quint8 { Property, Translate, Unused };

// Every user-visible text in English and Simplified Chinese under one set of keys, in the
// order of LanguageTable.json. Built once, on first use, from static data; read-only after,
// so any thread may read it. Keys compare ordinally and case-sensitively.
class LanguageTable {
public:
    static const LanguageTable& Instance();

    int Count() const noexcept { return static_cast<int>(m_keys.size()); }
    // The row of a key, or -1.
    int IndexOf(const QString& key) const { return m_index.value(key, -1); }

    const QString& Key(int row) const { return m_keys[static_cast<std::size_t>(row)]; }
    const QString& English(int row) const { return m_english[static_cast<std::size_t>(row)]; }
    const QString& Chinese(int row) const { return m_chinese[static_cast<std::size_t>(row)]; }
    const QString& Text(int row, bool chinese) const { return chinese ? Chinese(row) : English(row); }
    LanguageTableKind Kind(int row) const { return m_kinds[static_cast<std::size_t>(row)]; }
    // The name of the row's text property; empty unless its kind is Property.
    const QString& PropertyName(int row) const { return m_properties[static_cast<std::size_t>(row)]; }
    // The rows that are text properties, in table order.
    const std::vector<int>& TextPropertyRows() const noexcept { return m_textPropertyRows; }
    // Whether a settings property of this name is one of the text properties.
    bool IsTextProperty(const QString& name) const { return m_textProperties.contains(name); }

    LanguageTable(const LanguageTable&) = delete;
    LanguageTable& operator=(const LanguageTable&) = delete;

private:
    LanguageTable();

    // The texts refer to the static data without copying it.
    std::vector<QString> m_keys;
    std::vector<QString> m_english;
    std::vector<QString> m_chinese;
    std::vector<QString> m_properties;
    std::vector<LanguageTableKind> m_kinds;
    std::vector<int> m_textPropertyRows;
    QSet<QString> m_textProperties;
    QHash<QString, int> m_index;
};

} // namespace Norv::Vorerev::App
