#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Core/EnumNames.h"

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace Norv::Vorerev::Core {

namespace Detail {
template<class T> struct IsOptional : std::false_type {};
template<class T> struct IsOptional<std::optional<T>> : std::true_type {};
template<class T> struct IsVector : std::false_type {};
template<class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template<class T> struct IsSharedVector : std::false_type {};
template<class T> struct IsSharedVector<std::shared_ptr<const T>> : IsVector<T> {};
template<class T> struct IsSharedVector<std::shared_ptr<T>> : IsVector<T> {};
template<class T> struct IsVariant : std::false_type {};
template<class... T> struct IsVariant<std::variant<T...>> : std::true_type {};

template<class T>
concept HasToString = requires(const T& value) {
    { value.ToString() } -> std::convertible_to<std::string_view>;
};
} // namespace Detail

// Appends one member value in the printed form of a record: absent optionals and null lists
// print nothing, booleans "True"/"False", enumerations by member name (an undeclared value by its
// number), decimals with their scale, instants in round-trip form, lists as "[a, b]", and nested
// records (anything with ToString()) in full.
template<class T>
void AppendRecordValue(std::string& out, const T& value) {
    if constexpr (Detail::IsOptional<T>::value) {
        if (value) AppendRecordValue(out, *value);
    } else if constexpr (Detail::IsSharedVector<T>::value) {
        if (value) AppendRecordValue(out, *value);
    } else if constexpr (Detail::IsVector<T>::value) {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ", ";
            first = false;
            AppendRecordValue(out, item);
        }
        out += ']';
    } else if constexpr (Detail::IsVariant<T>::value) {
        std::visit([&out](const auto& alternative) { AppendRecordValue(out, alternative); }, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "True" : "False";
    } else if constexpr (NamedEnum<T>) {
        out += EnumToString(value);
    } else if constexpr (std::is_enum_v<T>) {
        out += std::to_string(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_integral_v<T>) {
        out += std::to_string(value);
    } else if constexpr (std::is_same_v<T, Norv::Base::Decimal>) {
        out += value.ToString();
    } else if constexpr (std::is_same_v<T, Norv::Base::Instant>) {
        out += value.ToRoundTrip();
    } else if constexpr (std::is_same_v<T, Norv::Base::TimeSpan>) {
        out += value.ToString();
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        out += std::string_view(value);
    } else if constexpr (Detail::HasToString<T>) {
        out += std::string_view(value.ToString());
    } else {
        static_assert(sizeof(T) == 0, "no printed form for this member type");
    }
}

// Builds "TypeName { A = 1, B = }" member by member (B absent); a record without members prints "TypeName { }".
class RecordPrinter {
public:
    explicit RecordPrinter(std::string_view typeName) : m_text(typeName) { m_text += " {"; }

    template<class T>
    RecordPrinter& Add(std::string_view name, const T& value) {
        m_text += m_empty ? " " : ", ";
        m_empty = false;
        m_text += name;
        m_text += " = ";
        AppendRecordValue(m_text, value);
        return *this;
    }

    std::string Finish() const {
        std::string text = m_text;
        // A trailing empty member already ends in a blank: "B = }".
        text += text.ends_with(' ') ? "}" : " }";
        return text;
    }

private:
    std::string m_text;
    bool m_empty = true;
};

} // namespace Norv::Vorerev::Core
