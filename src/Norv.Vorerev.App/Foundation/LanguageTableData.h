#pragma once

#include "Norv/Vorerev/App/LanguageTable.h"

// The rows the generator writes from LanguageTable.json (LanguageTableData.cpp in the build).
namespace Norv::Vorerev::App::Detail {

struct Utf16Literal {
    const char16_t* Data;
    int Length;
};

struct LanguageTableRow {
    Utf16Literal Key;
    Utf16Literal English;
    Utf16Literal Chinese;
    LanguageTableKind Kind;
    Utf16Literal Property; // empty unless Kind is Property
};

extern const LanguageTableRow LanguageTableRows[];
extern const int LanguageTableRowCount;

} // namespace Norv::Vorerev::App::Detail
