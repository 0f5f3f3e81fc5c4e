/*
 * Turns the generated static rows into one shared, read-only table on the first call of Instance.
 * Row i fills position i of each parallel list, and the index leads from a key to that position.
 */
#include "Norv/Vorerev/App/LanguageTable.h"

#include "LanguageTableData.h"

namespace Norv::Vorerev::App {

namespace {

QString Wrap(const Detail::Utf16Literal& literal) {
    // Wraps the row's text without copying it, so the row data must outlive the strings made here.
    return QString::fromRawData(reinterpret_cast<const QChar*>(literal.Data), literal.Length);
}

} // namespace

const LanguageTable& LanguageTable::Instance() {
    static const LanguageTable table;
    return table;
}

LanguageTable::LanguageTable() {
    const auto count = static_cast<std::size_t>(Detail::LanguageTableRowCount);
    m_keys.reserve(count);
    m_english.reserve(count);
    m_chinese.reserve(count);
    m_properties.reserve(count);
    m_kinds.reserve(count);
    m_index.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const Detail::LanguageTableRow& row = Detail::LanguageTableRows[i];
        m_keys.push_back(Wrap(row.Key));
        m_english.push_back(Wrap(row.English));
        m_chinese.push_back(Wrap(row.Chinese));
        m_properties.push_back(Wrap(row.Property));
        m_kinds.push_back(row.Kind);
        // Only these rows are listed as text properties; the list keeps their row numbers, not
        // positions of its own.
        if (row.Kind == LanguageTableKind::Property) {
            m_textPropertyRows.push_back(static_cast<int>(i));
            m_textProperties.insert(m_properties.back());
        }
        // The generator refuses a repeated key, so every insert is a new one.
        m_index.insert(m_keys.back(), static_cast<int>(i));
    }
}

} // namespace Norv::Vorerev::App
