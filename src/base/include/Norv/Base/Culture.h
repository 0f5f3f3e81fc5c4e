#pragma once

#include "Norv/Base/Instant.h"

#include <string>
#include <string_view>

namespace Norv::Base {

// The conventions of one language for numbers and dates. Only the cultures the program
// ships with exist; they are fixed tables, never read from the machine.
class Culture {
public:
    static const Culture& Invariant();
    static const Culture& EnUs();
    static const Culture& ZhCn();

    // "", "en-US" or "zh-CN", ignoring case; nullptr for any other name.
    static const Culture* Find(std::string_view name) noexcept;

    const std::string& Name() const noexcept { return m_data.Name; }

    // Numbers.
    const std::string& DecimalSeparator() const noexcept { return m_data.DecimalSeparator; }
    const std::string& GroupSeparator() const noexcept { return m_data.GroupSeparator; }
    int GroupSize() const noexcept { return 3; }
    const std::string& NegativeSign() const noexcept { return m_data.NegativeSign; }
    const std::string& PositiveSign() const noexcept { return m_data.PositiveSign; }
    const std::string& PercentSymbol() const noexcept { return m_data.PercentSymbol; }
    const std::string& PerMilleSymbol() const noexcept { return m_data.PerMilleSymbol; }
    const std::string& NaNSymbol() const noexcept { return m_data.NaNSymbol; }
    const std::string& PositiveInfinitySymbol() const noexcept { return m_data.PositiveInfinity; }
    const std::string& NegativeInfinitySymbol() const noexcept { return m_data.NegativeInfinity; }
    // Fraction digits of "F", "N" and "P" without a precision.
    int NumberDecimalDigits() const noexcept { return 2; }
    int PercentDecimalDigits() const noexcept { return 2; }
    // True when "P" puts a space between the number and the percent sign ("12.5 %").
    bool PercentSpaced() const noexcept { return m_data.PercentSpaced; }

    // Dates: the words of "MMM", "dddd", "tt", and the pattern of an instant printed without one.
    const Instant::DateTimeNames& DateNames() const noexcept { return *m_data.DateNames; }
    const std::string& DefaultDateTimePattern() const noexcept { return m_data.DefaultDateTimePattern; }

    struct Data {
        std::string Name;
        std::string DecimalSeparator, GroupSeparator, NegativeSign, PositiveSign;
        std::string PercentSymbol, PerMilleSymbol, NaNSymbol, PositiveInfinity, NegativeInfinity;
        bool PercentSpaced = false;
        const Instant::DateTimeNames* DateNames = nullptr;
        std::string DefaultDateTimePattern;
    };
    explicit Culture(Data data) : m_data(std::move(data)) {}

    Culture(const Culture&) = delete;
    Culture& operator=(const Culture&) = delete;

private:
    Data m_data;
};

} // namespace Norv::Base
