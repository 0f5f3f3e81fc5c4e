#pragma once

#include "Norv/Vorerev/App/Theme/ThemeValue.h"

#include <QString>

#include <utility>
#include <vector>

namespace Norv::Vorerev::App {

// One resource file of the theme: either plain entries, the same in both variants, or a Light
// and a Dark dictionary that must hold the same keys in the same order.
struct ThemeDictionary {
    using Entry = std::pair<QString, ThemeValue>;

    QString Name; // "Styles/Tokens", ...
    bool Themed = false;
    std::vector<Entry> Entries; // plain entries, or the Light dictionary
    std::vector<Entry> Dark;    // themed files only
};

} // namespace Norv::Vorerev::App
