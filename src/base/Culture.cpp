/*
 * Provides three fixed cultures that share separators and signs but vary in name, percent spacing,
 * infinity symbol, date names and default date pattern. Each is built on first use and lives until
 * the program ends, so the references and pointers handed out stay valid.
 */
#include "Norv/Base/Culture.h"

#include "Norv/Base/Text.h"

namespace Norv::Base {

namespace {

Culture::Data MakeData(std::string name, bool percentSpaced, std::string infinity,
                       const Instant::DateTimeNames& names, std::string defaultPattern) {
    Culture::Data data;
    data.Name = std::move(name);
    data.DecimalSeparator = ".";
    data.GroupSeparator = ",";
    data.NegativeSign = "-";
    data.PositiveSign = "+";
    data.PercentSymbol = "%";
    data.PerMilleSymbol = "\u2030";
    data.NaNSymbol = "NaN";
    // Copied rather than moved, because the next line still reads infinity.
    data.PositiveInfinity = infinity;
    data.NegativeInfinity = "-" + infinity;
    data.PercentSpaced = percentSpaced;
    // Only the address is kept, so names must outlive the Culture.
    data.DateNames = &names;
    data.DefaultDateTimePattern = std::move(defaultPattern);
    return data;
}

} // namespace

const Culture& Culture::Invariant() {
    static const Culture culture(MakeData("", true, "Infinity", Instant::DateTimeNames::Invariant(),
                                          "MM/dd/yyyy HH:mm:ss zzz"));
    return culture;
}

const Culture& Culture::EnUs() {
    static const Culture culture(MakeData("en-US", false, "\u221E", Instant::DateTimeNames::Invariant(),
                                          "M/d/yyyy h:mm:ss tt zzz"));
    return culture;
}

const Culture& Culture::ZhCn() {
    static const Culture culture(MakeData("zh-CN", false, "\u221E",
                                          Instant::DateTimeNames::ChineseSimplified(),
                                          "yyyy/M/d HH:mm:ss zzz"));
    return culture;
}

// Matches the whole name ignoring case, with no fallback from a region to its language: zh alone
// gives nullptr.
const Culture* Culture::Find(std::string_view name) noexcept {
    for (const Culture* culture : {&Invariant(), &EnUs(), &ZhCn()}) {
        if (EqualsIgnoreCase(culture->Name(), name)) return culture;
    }
    return nullptr;
}

} // namespace Norv::Base
