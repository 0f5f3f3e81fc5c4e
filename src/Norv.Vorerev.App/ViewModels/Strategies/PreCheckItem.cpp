/*
 * Backs one check row: its state, label, current value and threshold are stored, and the status
 * text is worked out from them at each read. Setters store through SetProperty and, when it
 * reports a change, also raise the names of the properties derived from that field, since a bound
 * view would not reread those by itself.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/PreCheckItem.h"

namespace Norv::Vorerev::App::ViewModels::Strategies {

PreCheckItem::PreCheckItem(AppSettingsViewModel* settings, PreCheckState state, QObject* parent)
    : ObservableObject(parent), m_settings(settings), m_state(state) {}

PreCheckState PreCheckItem::StateFromGuardStatus(int guardStatus) {
    // Any number other than 0 and 1, negative ones included, counts as still waiting, so an
    // unknown status does not show as passed.
    switch (guardStatus) {
    case 0:
        return PreCheckState::Ok;
    case 1:
        return PreCheckState::Fail;
    default:
        return PreCheckState::Wait;
    }
}

void PreCheckItem::SetState(PreCheckState value) {
    if (!SetProperty(m_state, value, "State")) {
        return;
    }
    for (const char* name : {"IsOk", "IsWait", "IsFail", "MarkText", "StatusText"}) {
        OnPropertyChanged(QString::fromLatin1(name));
    }
}

void PreCheckItem::SetLabel(const QString& value) { SetProperty(m_label, value, "Label"); }

void PreCheckItem::SetCurrentValueText(const QString& value) {
    if (SetProperty(m_currentValueText, value, "CurrentValueText")) {
        OnPropertyChanged(QStringLiteral("StatusText"));
    }
}

void PreCheckItem::SetThresholdText(const QString& value) {
    if (SetProperty(m_thresholdText, value, "ThresholdText")) {
        OnPropertyChanged(QStringLiteral("StatusText"));
    }
}

QString PreCheckItem::Word(const char* key, const char* fallback) const {
    // The fallback is read as UTF-8 because "checking…" is not plain ASCII.
    return m_settings ? m_settings->Translate(QString::fromLatin1(key)) : QString::fromUtf8(fallback);
}

QString PreCheckItem::StatusText() const {
    // A measured value wins over the state word: "12" with threshold "20" gives "12 / 20", and
    // "12" alone gives "12". A threshold without a value is not shown.
    if (!m_currentValueText.isEmpty()) {
        return m_thresholdText.isEmpty() ? m_currentValueText : m_currentValueText + QStringLiteral(" / ") + m_thresholdText;
    }
    switch (m_state) {
    case PreCheckState::Ok:
        return Word("PcStatusPassed", "passed");
    case PreCheckState::Wait:
        return Word("PcStatusChecking", "checking\u2026");
    default:
        return Word("PcStatusFailed", "failed");
    }
}

void PreCheckItem::RefreshLocalizedText() { OnPropertyChanged(QStringLiteral("StatusText")); }

} // namespace Norv::Vorerev::App::ViewModels::Strategies
