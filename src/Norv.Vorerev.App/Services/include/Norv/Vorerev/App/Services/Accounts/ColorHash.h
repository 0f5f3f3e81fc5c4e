#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Services {

// A stable colour per account, derived from a text key: the same key gives the same colour on
// every screen and in every session. The key is hashed as written (letter case matters) over
// its UTF-16 code units, so stored colours of non-ASCII keys stay what they always were.
class ColorHash {
public:
    ColorHash() = delete;

    struct Rgb {
        std::uint8_t Red = 0;
        std::uint8_t Green = 0;
        std::uint8_t Blue = 0;
        bool operator==(const Rgb&) const = default;
    };

    // "#" and six upper-case hexadecimal digits (red, green, blue). Every caller passes
    // saturation 0.65 and lightness 0.5.
    static std::string DeriveHex(std::string_view utf8Key, double saturation = 0.65, double lightness = 0.5);

    // FNV-1a, 32 bits, over the UTF-16 code units of the UTF-8 text.
    static std::uint32_t Fnv1A32(std::string_view utf8Text);
    static std::uint32_t Fnv1A32(std::u16string_view utf16Text) noexcept;

    // Standard HSL to RGB, hue in degrees 0-359.
    static Rgb HslToRgb(int hue, double saturation, double lightness) noexcept;

    // x times 255, rounded half to even, clamped to 0..255.
    static std::uint8_t ToByte(double x) noexcept;
};

} // namespace Norv::Vorerev::App::Services
