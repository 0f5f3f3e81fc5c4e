/*
 * Holds the display side of one hedging direction: its label and button keys, its open command and
 * its basis in whole pips. The direction picks the keys at construction, and they are translated
 * on each read. UpdateBasis rounds the figure for display and announces the first one separately,
 * because until then the text is a dash.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/ManualEntryPlan.h"

#include "Norv/Base/NumberFormat.h"

namespace Norv::Vorerev::App::ViewModels::Strategies {

using Norv::Base::Decimal;
using Engine::HedgingDirection;

ManualEntryPlan::ManualEntryPlan(HedgingDirection direction, AppSettingsViewModel* settings, QObject* parent)
    : ObservableObject(parent), m_direction(direction), m_settings(settings) {
    switch (direction) {
    case HedgingDirection::ALongBShort:
        m_labelKey = "InManualPlanALongBShort";
        m_buttonKey = "InManualBtnALongBShort";
        break;
    case HedgingDirection::AShortBLong:
        m_labelKey = "InManualPlanAShortBLong";
        m_buttonKey = "InManualBtnAShortBLong";
        break;
    }
    if (m_settings) {
        connect(m_settings, &AppSettingsViewModel::LanguageChanged, this, &ManualEntryPlan::RefreshLocalizedText);
    }
}

QString ManualEntryPlan::TextOf(const char* key) const {
    // A plan without a key shows no text; without settings the key itself is shown.
    if (key == nullptr) return {};
    const QString name = QString::fromLatin1(key);
    return m_settings ? m_settings->Translate(name) : name;
}

QString ManualEntryPlan::PlanLabel() const { return TextOf(m_labelKey); }
QString ManualEntryPlan::ButtonLabel() const { return TextOf(m_buttonKey); }

QString ManualEntryPlan::BasisText() const {
    if (!m_hasBasis) return QStringLiteral("\u2014");
    const QString number = QString::fromStdString(Norv::Base::FormatNumber(m_basisPips, "F0"));
    // A negative number brings its own minus sign, so only the plus is added here: 3 gives +3p and
    // -7 gives -7p.
    return (m_basisPips >= Decimal() ? QStringLiteral("+") : QString()) + number + QStringLiteral("p");
}

void ManualEntryPlan::UpdateBasis(const Decimal& points) {
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    m_basisPips = Decimal::Round(points, 0, Norv::Base::MidpointRounding::ToEven);
    // A small loss rounds to zero, which shows as +0p, never as a signed zero.
    if (m_basisPips == Decimal()) m_basisPips = Decimal();
    OnPropertyChanged(QStringLiteral("BasisText"));
    // The sign comes from the unrounded value, so -0.4 shows as +0p yet does not count as
    // positive.
    SetIsPositive(points >= Decimal());
    if (!m_hasBasis) {
        m_hasBasis = true;
        OnPropertyChanged(QStringLiteral("HasBasis"));
        // Raised again because a reader answering the first notice still found m_hasBasis false
        // and got the dash.
        OnPropertyChanged(QStringLiteral("BasisText"));
    }
}

void ManualEntryPlan::RefreshLocalizedText() {
    OnPropertyChanged(QStringLiteral("PlanLabel"));
    OnPropertyChanged(QStringLiteral("ButtonLabel"));
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
