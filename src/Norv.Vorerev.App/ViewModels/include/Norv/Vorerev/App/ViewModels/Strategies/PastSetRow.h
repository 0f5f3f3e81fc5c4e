#pragma once

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Instant.h"
#endif
#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Figure.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/ObservableObject.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace Norv::Vorerev::App::ViewModels::Strategies {

// One past execution set of an instance, as the past sets rail lists it. Id, Status, Legs and
// the figures are plain stores written while the row is built (their notify signal is never
// raised); Created and IsSelected announce their changes. While a settings object is set the
// row follows its language: Created is made again from the creation instant and StatusLabel
// and MetaText are announced. Belongs to the UI thread; the settings and legs are not owned.
class PastSetRow final : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(bool IsSelected READ IsSelected WRITE SetIsSelected NOTIFY IsSelectedChanged)
    Q_PROPERTY(QString Id READ Id WRITE SetId NOTIFY StoredValuesChanged)
    Q_PROPERTY(Norv::Vorerev::App::BadgeKind Status READ Status WRITE SetStatus NOTIFY StoredValuesChanged)
    Q_PROPERTY(QString StatusLabel READ StatusLabel NOTIFY StatusLabelChanged)
    Q_PROPERTY(QString Created READ Created WRITE SetCreated NOTIFY CreatedChanged)
    Q_PROPERTY(QString MetaText READ MetaText NOTIFY MetaTextChanged)
    Q_PROPERTY(QList<QObject*> Legs READ Legs WRITE SetLegs NOTIFY StoredValuesChanged)
    Q_PROPERTY(QString PnlText READ PnlText NOTIFY StoredValuesChanged)
    Q_PROPERTY(bool PnlIsPositive READ PnlIsPositive NOTIFY StoredValuesChanged)
    Q_PROPERTY(bool PnlIsNegative READ PnlIsNegative NOTIFY StoredValuesChanged)
    Q_PROPERTY(Norv::Vorerev::App::FigureTone PnlTone READ PnlTone NOTIFY StoredValuesChanged)
public:
    // The clock decides which day is today; none means the system clock.
    explicit PastSetRow(std::shared_ptr<const Norv::Base::ITimeProvider> clock = nullptr,
                        QObject* parent = nullptr);
    ~PastSetRow() override;

    AppSettingsViewModel* Settings() const { return m_settings; }
    // Follows the object's language switches until set to another object or to none; makes
    // Created again and announces the translated texts.
    void SetSettings(AppSettingsViewModel* settings);

    bool IsSelected() const { return m_isSelected; }
    void SetIsSelected(bool value);

    QString Id() const { return m_id; }
    void SetId(const QString& value) { m_id = value; }
    // A completed set with a leg its broker closed without figures is neither green nor
    // "completed": it reads "closed at broker" in the neutral kind.
    BadgeKind Status() const { return ShowsClosedAtBroker() ? BadgeKind::Neutral : m_status; }
    void SetStatus(BadgeKind value) { m_status = value; }
    bool ClosedAtBroker() const { return m_closedAtBroker; }
    void SetClosedAtBroker(bool value) { m_closedAtBroker = value; }
    bool ShowsClosedAtBroker() const { return m_closedAtBroker && m_status == BadgeKind::Completed; }
    QList<QObject*> Legs() const { return m_legs; }
    void SetLegs(const QList<QObject*>& value) { m_legs = value; }
    QString Symbol() const { return m_symbol; }
    void SetSymbol(const QString& value) { m_symbol = value; }
    const Norv::Base::Decimal& Lot() const { return m_lot; }
    void SetLot(const Norv::Base::Decimal& value) { m_lot = value; }
    // The slowest confirmed open of the set's legs; not read while none is confirmed ("—").
    std::optional<int> LatencyMs() const { return m_latencyMs; }
    void SetLatencyMs(std::optional<int> value) { m_latencyMs = value; }
    // The set's profit: not read while the set runs or a leg's profit is not stored.
    const Figure& Pnl() const { return m_pnl; }
    void SetPnl(const Figure& value) { m_pnl = value; }

    QString Created() const { return m_created; }
    // A text written directly; it stays until the next write or creation instant.
    void SetCreated(const QString& value);
    const std::optional<Norv::Base::Instant>& CreatedAt() const { return m_createdAt; }
    // Stores the instant and makes Created from it.
    void SetCreatedAt(const Norv::Base::Instant& value);

    QString StatusLabel() const;
    QString MetaText() const;
    QString PnlText() const;
    bool PnlIsPositive() const;
    bool PnlIsNegative() const;
    FigureTone PnlTone() const;

    // The creation text: "today" and "yesterday" by the local dates of `created` and `nowUtc`,
    // each with the time as "HH:mm" in the settings' culture; any other day "MMM d · HH:mm"
    // with the invariant month names.
    static QString FormatCreated(const Norv::Base::Instant& created, const ITranslator* settings,
                                 const Norv::Base::Instant& nowUtc);

signals:
    void IsSelectedChanged();
    void CreatedChanged();
    void StatusLabelChanged();
    void MetaTextChanged();
    // The one notify signal of the plain stores and the figures' texts; never raised.
    void StoredValuesChanged();

private:
    void OnLanguageChanged();

    std::shared_ptr<const Norv::Base::ITimeProvider> m_clock;
    QPointer<AppSettingsViewModel> m_settings;
    QMetaObject::Connection m_languageConnection;
    bool m_isSelected = false;
    QString m_id;
    BadgeKind m_status = BadgeKind::Neutral;
    bool m_closedAtBroker = false;
    QList<QObject*> m_legs;
    QString m_symbol;
    Norv::Base::Decimal m_lot;
    std::optional<int> m_latencyMs;
    Figure m_pnl;
    QString m_created;
    std::optional<Norv::Base::Instant> m_createdAt;
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
