/*
 * Turns a text key into a stable "#RRGGBB" colour. The key is decoded to UTF-16 and hashed, the
 * hash modulo 360 picks the hue, and the caller's saturation and lightness complete an HSL colour
 * that is converted to bytes. No seed or stored state is involved, so equal inputs give equal
 * colours from one run to the next.
 */
#include "Norv/Vorerev/App/Services/Accounts/ColorHash.h"

#include <QString>

#include <cmath>
#include <cstdio>

namespace Norv::Vorerev::App::Services {

std::string ColorHash::DeriveHex(std::string_view utf8Key, double saturation, double lightness) {
    const int hue = static_cast<int>(Fnv1A32(utf8Key) % 360U);
    const Rgb rgb = HslToRgb(hue, saturation, lightness);
    // Seven visible characters plus the terminator; the terminator is left out of the result.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.Red, rgb.Green, rgb.Blue);
    return std::string(text, 7);
}

std::uint32_t ColorHash::Fnv1A32(std::string_view utf8Text) {
    const QString text = QString::fromUtf8(utf8Text.data(), static_cast<qsizetype>(utf8Text.size()));
    return Fnv1A32(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                       static_cast<std::size_t>(text.size())));
}

std::uint32_t ColorHash::Fnv1A32(std::u16string_view utf16Text) noexcept {
    std::uint32_t hash = 2166136261U;
    for (const char16_t unit : utf16Text) {
        // Mixes in whole UTF-16 units, not bytes, so the value differs from a byte-wise FNV-1a of
        // the same text.
        hash ^= static_cast<std::uint32_t>(unit);
        hash *= 16777619U; // unsigned: wraps modulo 2^32
    }
    return hash;
}

ColorHash::Rgb ColorHash::HslToRgb(int hue, double saturation, double lightness) noexcept {
    const double c = (1.0 - std::fabs(2.0 * lightness - 1.0)) * saturation;
    const double h = static_cast<double>(hue) / 60.0;
    const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    const double m = lightness - c / 2.0;
    double r = 0;
    double g = 0;
    double b = 0;
    if (h < 1) {
        r = c, g = x;
    } else if (h < 2) {
        r = x, g = c;
    } else if (h < 3) {
        g = c, b = x;
    } else if (h < 4) {
        g = x, b = c;
    } else if (h < 5) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    return Rgb{ToByte(r + m), ToByte(g + m), ToByte(b + m)};
}

std::uint8_t ColorHash::ToByte(double x) noexcept {
    if (std::isnan(x)) {
        return 0;
    }
    // nearbyint rounds in the default mode: to nearest, ties to even.
    const double rounded = std::nearbyint(x * 255.0);
    // Clamped before the cast, since converting an out-of-range double to an integer is undefined.
    if (rounded <= 0) {
        return 0;
    }
    if (rounded >= 255) {
        return 255;
    }
    return static_cast<std::uint8_t>(rounded);
}

} // namespace Norv::Vorerev::App::Services
