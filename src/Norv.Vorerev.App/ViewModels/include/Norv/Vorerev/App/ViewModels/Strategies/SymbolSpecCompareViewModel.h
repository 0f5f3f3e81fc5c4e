#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ObservableObject.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformSymbolInfo.h"
#endif

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace Norv::Vorerev::App::ViewModels::Strategies {

// The wizard's comparison of the symbol details of legs A and B. It holds both
// symbols' details and a status text per leg; every other value is computed when read. Apply
// replaces all four and announces the derived values in one fixed order; a language switch
// re-announces the same names (RefreshLocalizedText) without new details.
class SymbolSpecCompareViewModel : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(bool IsVisible READ IsVisible NOTIFY IsVisibleChanged)
    Q_PROPERTY(QString RowDigitsPointLabel READ RowDigitsPointLabel NOTIFY RowDigitsPointLabelChanged)
    Q_PROPERTY(QString RowContractSizeLabel READ RowContractSizeLabel NOTIFY RowContractSizeLabelChanged)
    Q_PROPERTY(QString RowCurrencyLabel READ RowCurrencyLabel NOTIFY RowCurrencyLabelChanged)
    Q_PROPERTY(QString DigitsPointText READ DigitsPointText NOTIFY DigitsPointTextChanged)
    Q_PROPERTY(QString ContractSizeText READ ContractSizeText NOTIFY ContractSizeTextChanged)
    Q_PROPERTY(QString CurrencyText READ CurrencyText NOTIFY CurrencyTextChanged)
    Q_PROPERTY(bool DigitsPointMismatch READ DigitsPointMismatch NOTIFY DigitsPointMismatchChanged)
    Q_PROPERTY(bool ContractSizeMismatch READ ContractSizeMismatch NOTIFY ContractSizeMismatchChanged)
    Q_PROPERTY(bool CurrencyMismatch READ CurrencyMismatch NOTIFY CurrencyMismatchChanged)
    Q_PROPERTY(QString DigitsHint READ DigitsHint NOTIFY DigitsHintChanged)
    Q_PROPERTY(QString ContractSizeHint READ ContractSizeHint NOTIFY ContractSizeHintChanged)
    Q_PROPERTY(QString CurrencyHint READ CurrencyHint NOTIFY CurrencyHintChanged)
    Q_PROPERTY(bool HasAnyHint READ HasAnyHint NOTIFY HasAnyHintChanged)
    Q_PROPERTY(QString EffectivePointDisplay READ EffectivePointDisplay NOTIFY EffectivePointDisplayChanged)
public:
    using SymbolInfo = Norv::Vorerev::Platforms::Abstractions::PlatformSymbolInfo;

    // The settings object must not be null.
    explicit SymbolSpecCompareViewModel(AppSettingsViewModel* settings, QObject* parent = nullptr);

    // The names Apply and RefreshLocalizedText announce, in their order.
    static const QStringList& AnnouncedNames();

    // Replaces both legs' symbol details and status texts (a missing status is empty).
    void Apply(std::optional<SymbolInfo> specA, std::optional<QString> statusA, std::optional<SymbolInfo> specB,
               std::optional<QString> statusB);
    // Announces the same names as Apply, for captions and hints in a new language.
    void RefreshLocalizedText();

    const std::optional<SymbolInfo>& SpecA() const { return m_symbolA; }
    const std::optional<SymbolInfo>& SpecB() const { return m_symbolB; }
    QString StatusA() const { return m_statusA; }
    QString StatusB() const { return m_statusB; }

    bool IsVisible() const;
    QString RowDigitsPointLabel() const;
    QString RowContractSizeLabel() const;
    QString RowCurrencyLabel() const;
    QString DigitsPointText() const;
    QString ContractSizeText() const;
    QString CurrencyText() const;
    bool DigitsPointMismatch() const;
    bool ContractSizeMismatch() const;
    bool CurrencyMismatch() const;
    // A null string when there is no hint.
    QString DigitsHint() const;
    QString ContractSizeHint() const;
    QString CurrencyHint() const;
    bool HasAnyHint() const;

    // Read by the wizard: the larger digit count of the known symbols, the smallest
    // point above 0 among them, and that point with as many decimals as the digit count.
    std::optional<std::int32_t> EffectiveDigits() const;
    std::optional<Norv::Base::Decimal> EffectivePoint() const;
    QString EffectivePointDisplay() const;

    // The texts of one symbol's details, invariant culture.
    static QString FormatDigitsPoint(const SymbolInfo& symbol);
    static QString FormatContractSize(const SymbolInfo& symbol);
    static QString FormatCurrency(const SymbolInfo& symbol);

signals:
    void IsVisibleChanged();
    void RowDigitsPointLabelChanged();
    void RowContractSizeLabelChanged();
    void RowCurrencyLabelChanged();
    void DigitsPointTextChanged();
    void ContractSizeTextChanged();
    void CurrencyTextChanged();
    void DigitsPointMismatchChanged();
    void ContractSizeMismatchChanged();
    void CurrencyMismatchChanged();
    void DigitsHintChanged();
    void ContractSizeHintChanged();
    void CurrencyHintChanged();
    void HasAnyHintChanged();
    void EffectiveDigitsChanged();
    void EffectivePointChanged();
    void EffectivePointDisplayChanged();

private:
    QString Text(const char* key) const;
    QString PrimaryStatusPlaceholder() const;
    QString SpecText(QString (*format)(const SymbolInfo&)) const;
    QString Hint(bool mismatch, const char* key, QString (*format)(const SymbolInfo&)) const;
    void AnnounceAll();

    QPointer<AppSettingsViewModel> m_settings;
    std::optional<SymbolInfo> m_symbolA;
    std::optional<SymbolInfo> m_symbolB;
    QString m_statusA;
    QString m_statusB;
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
