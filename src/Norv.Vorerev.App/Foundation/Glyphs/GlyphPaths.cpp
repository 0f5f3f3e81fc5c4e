// Generated once from the Material Design Icons path data (@mdi/js 7.4.47); the licence is in
// MaterialDesignIcons-LICENSE beside this file. Every path is on a 24 by 24 grid and is filled.
#include "Norv/Vorerev/App/Glyphs/GlyphPaths.h"

#include <algorithm>
#include <array>
#include <string>

namespace Norv::Vorerev::App {

namespace {

// One glyph of the set. Both pointers refer to string literals, which live as long as the process,
// so an Entry can be handed round by pointer and its text used without a copy. No length is
// stored: the terminating zero marks the end of each text.
struct Entry {
    const char16_t* Name;
    // SVG path data. "M19,13H5V11H19V13Z" of Minus starts at (19,13), runs left to x 5, up to y
    // 11, right to x 19 and back down: a bar 14 wide and 2 high. Some outlines leave out the
    // closing Z, as the outer triangle of AlertOutline does; filling closes them implicitly, while
    // stroking would leave that side of the triangle open.
    const char16_t* Path;
};

// Sorted by name (ordinal), so a lookup is a binary search.
constexpr std::array kEntries{
    Entry{u"AlertCircleOutline", u"M11,15H13V17H11V15M11,7H13V13H11V7M12,2C6.47,2 2,6.5 2,12A10,10 0 0,0 12,22A10,10 0 0,0 22,12A10,10 0 0,0 12,2M12,20A8,8 0 0,1 4,12A8,8 0 0,1 12,4A8,8 0 0,1 20,12A8,8 0 0,1 12,20Z"},
    Entry{u"AlertOutline", u"M12,2L1,21H23M12,6L19.53,19H4.47M11,10V14H13V10M11,16V18H13V16"},
    Entry{u"ArrowLeftRight", u"M6.45,17.45L1,12L6.45,6.55L7.86,7.96L4.83,11H19.17L16.14,7.96L17.55,6.55L23,12L17.55,17.45L16.14,16.04L19.17,13H4.83L7.86,16.04L6.45,17.45Z"},
    Entry{u"ArrowRight", u"M4,11V13H16L10.5,18.5L11.92,19.92L19.84,12L11.92,4.08L10.5,5.5L16,11H4Z"},
    Entry{u"Check", u"M21,7L9,19L3.5,13.5L4.91,12.09L9,16.17L19.59,5.59L21,7Z"},
    Entry{u"CheckCircleOutline", u"M12 2C6.5 2 2 6.5 2 12S6.5 22 12 22 22 17.5 22 12 17.5 2 12 2M12 20C7.59 20 4 16.41 4 12S7.59 4 12 4 20 7.59 20 12 16.41 20 12 20M16.59 7.58L10 14.17L7.41 11.59L6 13L10 17L18 9L16.59 7.58Z"},
    Entry{u"ChevronDown", u"M7.41,8.58L12,13.17L16.59,8.58L18,10L12,16L6,10L7.41,8.58Z"},
    Entry{u"ChevronLeft", u"M15.41,16.58L10.83,12L15.41,7.41L14,6L8,12L14,18L15.41,16.58Z"},
    Entry{u"ChevronRight", u"M8.59,16.58L13.17,12L8.59,7.41L10,6L16,12L10,18L8.59,16.58Z"},
    Entry{u"ChevronUp", u"M7.41,15.41L12,10.83L16.59,15.41L18,14L12,8L6,14L7.41,15.41Z"},
    Entry{u"Close", u"M19,6.41L17.59,5L12,10.59L6.41,5L5,6.41L10.59,12L5,17.59L6.41,19L12,13.41L17.59,19L19,17.59L13.41,12L19,6.41Z"},
    Entry{u"ContentCopy", u"M19,21H8V7H19M19,5H8A2,2 0 0,0 6,7V21A2,2 0 0,0 8,23H19A2,2 0 0,0 21,21V7A2,2 0 0,0 19,5M16,1H4A2,2 0 0,0 2,3V17H4V3H16V1Z"},
    Entry{u"DotsHorizontal", u"M16,12A2,2 0 0,1 18,10A2,2 0 0,1 20,12A2,2 0 0,1 18,14A2,2 0 0,1 16,12M10,12A2,2 0 0,1 12,10A2,2 0 0,1 14,12A2,2 0 0,1 12,14A2,2 0 0,1 10,12M4,12A2,2 0 0,1 6,10A2,2 0 0,1 8,12A2,2 0 0,1 6,14A2,2 0 0,1 4,12Z"},
    Entry{u"ExitToApp", u"M19,3H5C3.89,3 3,3.89 3,5V9H5V5H19V19H5V15H3V19A2,2 0 0,0 5,21H19A2,2 0 0,0 21,19V5C21,3.89 20.1,3 19,3M10.08,15.58L11.5,17L16.5,12L11.5,7L10.08,8.41L12.67,11H3V13H12.67L10.08,15.58Z"},
    Entry{u"EyeCircleOutline", u"M12,22A10,10 0 0,1 2,12A10,10 0 0,1 12,2A10,10 0 0,1 22,12A10,10 0 0,1 12,22M12,20A8,8 0 0,0 20,12A8,8 0 0,0 12,4A8,8 0 0,0 4,12A8,8 0 0,0 12,20M12,11A1,1 0 0,1 13,12A1,1 0 0,1 12,13A1,1 0 0,1 11,12A1,1 0 0,1 12,11M12,8C14.63,8 17,9.57 18,12C16.62,15.31 12.81,16.88 9.5,15.5C7.92,14.84 6.66,13.58 6,12C7,9.57 9.37,8 12,8M12,9.5A2.5,2.5 0 0,0 9.5,12A2.5,2.5 0 0,0 12,14.5A2.5,2.5 0 0,0 14.5,12A2.5,2.5 0 0,0 12,9.5"},
    Entry{u"EyeClosed", u"M12 17.5C8.2 17.5 4.8 15.4 3.2 12H1C2.7 16.4 7 19.5 12 19.5S21.3 16.4 23 12H20.8C19.2 15.4 15.8 17.5 12 17.5Z"},
    Entry{u"HelpCircleOutline", u"M11,18H13V16H11V18M12,2A10,10 0 0,0 2,12A10,10 0 0,0 12,22A10,10 0 0,0 22,12A10,10 0 0,0 12,2M12,20C7.59,20 4,16.41 4,12C4,7.59 7.59,4 12,4C16.41,4 20,7.59 20,12C20,16.41 16.41,20 12,20M12,6A4,4 0 0,0 8,10H10A2,2 0 0,1 12,8A2,2 0 0,1 14,10C14,12 11,11.75 11,15H13C13,12.75 16,12.5 16,10A4,4 0 0,0 12,6Z"},
    Entry{u"InformationOutline", u"M11,9H13V7H11M12,20C7.59,20 4,16.41 4,12C4,7.59 7.59,4 12,4C16.41,4 20,7.59 20,12C20,16.41 16.41,20 12,20M12,2A10,10 0 0,0 2,12A10,10 0 0,0 12,22A10,10 0 0,0 22,12A10,10 0 0,0 12,2M11,17H13V11H11V17Z"},
    Entry{u"LanConnect", u"M4,1C2.89,1 2,1.89 2,3V7C2,8.11 2.89,9 4,9H1V11H13V9H10C11.11,9 12,8.11 12,7V3C12,1.89 11.11,1 10,1H4M4,3H10V7H4V3M3,13V18L3,20H10V18H5V13H3M14,13C12.89,13 12,13.89 12,15V19C12,20.11 12.89,21 14,21H11V23H23V21H20C21.11,21 22,20.11 22,19V15C22,13.89 21.11,13 20,13H14M14,15H20V19H14V15Z"},
    Entry{u"LayersOutline", u"M12,18.54L19.37,12.8L21,14.07L12,21.07L3,14.07L4.62,12.81L12,18.54M12,16L3,9L12,2L21,9L12,16M12,4.53L6.26,9L12,13.47L17.74,9L12,4.53Z"},
    Entry{u"LinkOff", u"M17,7H13V8.9H17C18.71,8.9 20.1,10.29 20.1,12C20.1,13.43 19.12,14.63 17.79,15L19.25,16.44C20.88,15.61 22,13.95 22,12A5,5 0 0,0 17,7M16,11H13.81L15.81,13H16V11M2,4.27L5.11,7.38C3.29,8.12 2,9.91 2,12A5,5 0 0,0 7,17H11V15.1H7C5.29,15.1 3.9,13.71 3.9,12C3.9,10.41 5.11,9.1 6.66,8.93L8.73,11H8V13H10.73L13,15.27V17H14.73L18.74,21L20,19.74L3.27,3L2,4.27Z"},
    Entry{u"LinkPlus", u"M7,7H11V9H7A3,3 0 0,0 4,12A3,3 0 0,0 7,15H11V17H7A5,5 0 0,1 2,12A5,5 0 0,1 7,7M17,7A5,5 0 0,1 22,12H20A3,3 0 0,0 17,9H13V7H17M8,11H16V13H8V11M17,12H19V15H22V17H19V20H17V17H14V15H17V12Z"},
    Entry{u"Logout", u"M17 7L15.59 8.41L18.17 11H8V13H18.17L15.59 15.58L17 17L22 12M4 5H12V3H4C2.9 3 2 3.9 2 5V19C2 20.1 2.9 21 4 21H12V19H4V5Z"},
    Entry{u"Magnify", u"M9.5,3A6.5,6.5 0 0,1 16,9.5C16,11.11 15.41,12.59 14.44,13.73L14.71,14H15.5L20.5,19L19,20.5L14,15.5V14.71L13.73,14.44C12.59,15.41 11.11,16 9.5,16A6.5,6.5 0 0,1 3,9.5A6.5,6.5 0 0,1 9.5,3M9.5,5C7,5 5,7 5,9.5C5,12 7,14 9.5,14C12,14 14,12 14,9.5C14,7 12,5 9.5,5Z"},
    Entry{u"Minus", u"M19,13H5V11H19V13Z"},
    Entry{u"MonitorScreenshot", u"M9,6H5V10H7V8H9M19,10H17V12H15V14H19M21,16H3V4H21M21,2H3C1.89,2 1,2.89 1,4V16A2,2 0 0,0 3,18H10V20H8V22H16V20H14V18H21A2,2 0 0,0 23,16V4C23,2.89 22.1,2 21,2"},
    Entry{u"OpenInNew", u"M14,3V5H17.59L7.76,14.83L9.17,16.24L19,6.41V10H21V3M19,19H5V5H12V3H5C3.89,3 3,3.9 3,5V19A2,2 0 0,0 5,21H19A2,2 0 0,0 21,19V12H19V19Z"},
    Entry{u"Pause", u"M14,19H18V5H14M6,19H10V5H6V19Z"},
    Entry{u"Play", u"M8,5.14V19.14L19,12.14L8,5.14Z"},
    Entry{u"Plus", u"M19,13H13V19H11V13H5V11H11V5H13V11H19V13Z"},
    Entry{u"ProgressClock", u"M13,2.03V2.05L13,4.05C17.39,4.59 20.5,8.58 19.96,12.97C19.5,16.61 16.64,19.5 13,19.93V21.93C18.5,21.38 22.5,16.5 21.95,11C21.5,6.25 17.73,2.5 13,2.03M11,2.06C9.05,2.25 7.19,3 5.67,4.26L7.1,5.74C8.22,4.84 9.57,4.26 11,4.06V2.06M4.26,5.67C3,7.19 2.25,9.04 2.05,11H4.05C4.24,9.58 4.8,8.23 5.69,7.1L4.26,5.67M2.06,13C2.26,14.96 3.03,16.81 4.27,18.33L5.69,16.9C4.81,15.77 4.24,14.42 4.06,13H2.06M7.1,18.37L5.67,19.74C7.18,21 9.04,21.79 11,22V20C9.58,19.82 8.23,19.25 7.1,18.37M12.5,7V12.25L17,14.92L16.25,16.15L11,13V7H12.5Z"},
    Entry{u"Refresh", u"M17.65,6.35C16.2,4.9 14.21,4 12,4A8,8 0 0,0 4,12A8,8 0 0,0 12,20C15.73,20 18.84,17.45 19.73,14H17.65C16.83,16.33 14.61,18 12,18A6,6 0 0,1 6,12A6,6 0 0,1 12,6C13.66,6 15.14,6.69 16.22,7.78L13,11H20V4L17.65,6.35Z"},
    Entry{u"Stop", u"M18,18H6V6H18V18Z"},
    Entry{u"TrashCanOutline", u"M9,3V4H4V6H5V19A2,2 0 0,0 7,21H17A2,2 0 0,0 19,19V6H20V4H15V3H9M7,6H17V19H7V6M9,8V17H11V8H9M13,8V17H15V8H13Z"},
    Entry{u"WeatherNight", u"M17.75,4.09L15.22,6.03L16.13,9.09L13.5,7.28L10.87,9.09L11.78,6.03L9.25,4.09L12.44,4L13.5,1L14.56,4L17.75,4.09M21.25,11L19.61,12.25L20.2,14.23L18.5,13.06L16.8,14.23L17.39,12.25L15.75,11L17.81,10.95L18.5,9L19.19,10.95L21.25,11M18.97,15.95C19.8,15.87 20.69,17.05 20.16,17.8C19.84,18.25 19.5,18.67 19.08,19.07C15.17,23 8.84,23 4.94,19.07C1.03,15.17 1.03,8.83 4.94,4.93C5.34,4.53 5.76,4.17 6.21,3.85C6.96,3.32 8.14,4.21 8.06,5.04C7.79,7.9 8.75,10.87 10.95,13.06C13.14,15.26 16.1,16.22 18.97,15.95M17.33,17.97C14.5,17.81 11.7,16.64 9.53,14.5C7.36,12.31 6.2,9.5 6.04,6.68C3.23,9.82 3.34,14.64 6.35,17.66C9.37,20.67 14.19,20.78 17.33,17.97Z"},
    Entry{u"WeatherSunny", u"M12,7A5,5 0 0,1 17,12A5,5 0 0,1 12,17A5,5 0 0,1 7,12A5,5 0 0,1 12,7M12,9A3,3 0 0,0 9,12A3,3 0 0,0 12,15A3,3 0 0,0 15,12A3,3 0 0,0 12,9M12,2L14.39,5.42C13.65,5.15 12.84,5 12,5C11.16,5 10.35,5.15 9.61,5.42L12,2M3.34,7L7.5,6.65C6.9,7.16 6.36,7.78 5.94,8.5C5.5,9.24 5.25,10 5.11,10.79L3.34,7M3.36,17L5.12,13.23C5.26,14 5.53,14.78 5.95,15.5C6.37,16.24 6.91,16.86 7.5,17.37L3.36,17M20.65,7L18.88,10.79C18.74,10 18.47,9.23 18.05,8.5C17.63,7.78 17.1,7.15 16.5,6.64L20.65,7M20.64,17L16.5,17.36C17.09,16.85 17.62,16.22 18.04,15.5C18.46,14.77 18.73,14 18.87,13.21L20.64,17M12,22L9.59,18.56C10.33,18.83 11.14,19 12,19C12.82,19 13.63,18.83 14.37,18.56L12,22Z"},
    Entry{u"Web", u"M16.36,14C16.44,13.34 16.5,12.68 16.5,12C16.5,11.32 16.44,10.66 16.36,10H19.74C19.9,10.64 20,11.31 20,12C20,12.69 19.9,13.36 19.74,14M14.59,19.56C15.19,18.45 15.65,17.25 15.97,16H18.92C17.96,17.65 16.43,18.93 14.59,19.56M14.34,14H9.66C9.56,13.34 9.5,12.68 9.5,12C9.5,11.32 9.56,10.65 9.66,10H14.34C14.43,10.65 14.5,11.32 14.5,12C14.5,12.68 14.43,13.34 14.34,14M12,19.96C11.17,18.76 10.5,17.43 10.09,16H13.91C13.5,17.43 12.83,18.76 12,19.96M8,8H5.08C6.03,6.34 7.57,5.06 9.4,4.44C8.8,5.55 8.35,6.75 8,8M5.08,16H8C8.35,17.25 8.8,18.45 9.4,19.56C7.57,18.93 6.03,17.65 5.08,16M4.26,14C4.1,13.36 4,12.69 4,12C4,11.31 4.1,10.64 4.26,10H7.64C7.56,10.66 7.5,11.32 7.5,12C7.5,12.68 7.56,13.34 7.64,14M12,4.03C12.83,5.23 13.5,6.57 13.91,8H10.09C10.5,6.57 11.17,5.23 12,4.03M18.92,8H15.97C15.65,6.75 15.19,5.55 14.59,4.44C16.43,5.07 17.96,6.34 18.92,8M12,2C6.47,2 2,6.5 2,12A10,10 0 0,0 12,22A10,10 0 0,0 22,12A10,10 0 0,0 12,2Z"},
};

// The base components' own short names, each standing for one glyph of the set.
struct Alias {
    // Compared exactly, case included, and only after the glyph names have been tried.
    const char16_t* Name;
    // Must be the exact Name of an entry in kEntries, not another alias: Resolve follows one step
    // only. The compiler does not check it; a misspelt target makes the alias behave like an
    // unknown name, with Contains false and PathOf null.
    const char16_t* Glyph;
};
// Scanned from the front, so unlike kEntries the order has no effect on lookups, though with a
// repeated name the first row would win. The names here start with a lower-case letter and those
// in kEntries with a capital, so no alias is hidden by a glyph of the same name.
constexpr std::array kAliases{
    Alias{u"check", u"Check"},
    Alias{u"chevron-down", u"ChevronDown"},
    Alias{u"chevron-left", u"ChevronLeft"},
    Alias{u"chevron-right", u"ChevronRight"},
    Alias{u"chevron-up", u"ChevronUp"},
    Alias{u"close", u"Close"},
    Alias{u"copy", u"ContentCopy"},
    Alias{u"globe", u"Web"},
    Alias{u"info", u"InformationOutline"},
    Alias{u"minus", u"Minus"},
    Alias{u"moon", u"WeatherNight"},
    Alias{u"more", u"DotsHorizontal"},
    Alias{u"pause", u"Pause"},
    Alias{u"play", u"Play"},
    Alias{u"plus", u"Plus"},
    Alias{u"refresh", u"Refresh"},
    Alias{u"stop", u"Stop"},
    Alias{u"sun", u"WeatherSunny"},
    Alias{u"warning", u"AlertOutline"},
};

// Finds a glyph by its own name, without looking at aliases, and returns null when there is none.
// The result points into kEntries, so it stays valid for the whole run and must not be deleted.
const Entry* FindEntry(QStringView name) {
    // The comparison is by UTF-16 code unit and case-sensitive, the same order kEntries is sorted
    // in. A new row put in the wrong place could make the search miss it or its neighbours.
    // CheckCircleOutline comes before ChevronDown, for example, because "c" is less than "v" at
    // the first difference.
    const auto it = std::lower_bound(kEntries.begin(), kEntries.end(), name,
        [](const Entry& entry, QStringView key) { return QStringView(entry.Name).compare(key) < 0; });
    // lower_bound gives the first entry not less than the name, which need not be a match. "Close"
    // lands on Close and is found; "Clock" also lands on Close, since "c" sorts before "s", and
    // the equality test turns it down. "Zoom" sorts after Web and gives end(), which must be ruled
    // out before it is dereferenced.
    return it != kEntries.end() && QStringView(it->Name) == name ? &*it : nullptr;
}

// The one lookup behind both PathOf and Contains, which keeps their answers in step. For "more",
// the binary search runs past the capitalised names to the end and fails, the alias scan finds
// DotsHorizontal, and a second binary search returns that entry.
const Entry* Resolve(QStringView name) {
    if (const Entry* entry = FindEntry(name)) {
        return entry;
    }
    for (const Alias& alias : kAliases) {
        if (QStringView(alias.Name) == name) {
            // Calls FindEntry rather than Resolve, so aliases cannot chain or loop. The scan ends
            // at the first matching alias even if its glyph is not found.
            return FindEntry(alias.Glyph);
        }
    }
    // Neither a glyph nor an alias; an empty name ends here too, as no row has one.
    return nullptr;
}

} // namespace

// Takes a glyph name or an alias, so "sun" and "WeatherSunny" give the same path. An unknown name
// is no error: it gives a null QString, which callers can test for directly or through Contains.
QString GlyphPaths::PathOf(QStringView name) {
    const Entry* entry = Resolve(name);
    // fromRawData wraps the literal instead of copying it, which is sound only because the literal
    // is never freed; a path held in a temporary buffer would leave the string dangling. The cast
    // relies on QChar having the layout of char16_t. The length is counted up to the terminating
    // zero, 18 for the path of Minus, and passed in code units, not bytes.
    return entry ? QString::fromRawData(reinterpret_cast<const QChar*>(entry->Path),
                                        static_cast<qsizetype>(std::char_traits<char16_t>::length(entry->Path)))
                 : QString();
}

// True for aliases as well as glyph names, so a name can be accepted here and still not appear in
// Names.
bool GlyphPaths::Contains(QStringView name) {
    return Resolve(name) != nullptr;
}

// Lists the glyph names in the order of kEntries, which is sorted by code unit. Aliases are left
// out, so each glyph appears once: Web is listed, "globe" is not.
QStringList GlyphPaths::Names() {
    QStringList names;
    names.reserve(static_cast<qsizetype>(kEntries.size()));
    for (const Entry& entry : kEntries) {
        // Unlike the path in PathOf, the name is copied, with its length found from the
        // terminating zero.
        names.append(QString::fromUtf16(entry.Name));
    }
    return names;
}

} // namespace Norv::Vorerev::App
