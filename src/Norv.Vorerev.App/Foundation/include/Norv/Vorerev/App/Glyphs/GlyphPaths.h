#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace Norv::Vorerev::App {

// The vector icons the controls draw, by their name in the icon set (ChevronDown, Magnify,
// InformationOutline, ...): SVG path data on a 24 by 24 grid, drawn filled. The base
// components' short names (close, chevron-down, info, ...) name glyphs of the same table.
// Names compare ordinally; an unknown name has no path.
class GlyphPaths {
public:
    // The path data, or an empty string for an unknown name.
    static QString PathOf(QStringView name);
    static bool Contains(QStringView name);
    // The set's names in ordinal order, without the short names.
    static QStringList Names();
};

} // namespace Norv::Vorerev::App
