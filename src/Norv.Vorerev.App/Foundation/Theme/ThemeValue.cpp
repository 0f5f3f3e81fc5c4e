/*
 * Reads a theme value back as the type it holds and compares two such values; every accessor goes
 * through Get.
 */
#include "Norv/Vorerev/App/Theme/ThemeValue.h"

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::App {

// Matches the stored type exactly and converts nothing, so AsNumber on a duration throws instead
// of giving a number.
template<class T>
const T& ThemeValue::Get() const {
    if (const T* value = std::get_if<T>(&m_value)) {
        return *value;
    }
    throw Norv::Base::InvalidOperationException("The theme value is of another kind.");
}

double ThemeValue::AsNumber() const { return Get<double>(); }
ThemeCornerRadius ThemeValue::AsCornerRadius() const { return Get<ThemeCornerRadius>(); }
ThemeThickness ThemeValue::AsThickness() const { return Get<ThemeThickness>(); }
Norv::Base::TimeSpan ThemeValue::AsDuration() const { return Get<Norv::Base::TimeSpan>(); }
QEasingCurve ThemeValue::AsEasing() const { return Get<QEasingCurve>(); }
QColor ThemeValue::AsColor() const { return Get<QColor>(); }
QLinearGradient ThemeValue::AsGradient() const { return Get<QLinearGradient>(); }

// Values of different kinds are unequal, whatever they store.
bool ThemeValue::operator==(const ThemeValue& other) const {
    return m_kind == other.m_kind && m_value == other.m_value;
}

} // namespace Norv::Vorerev::App
