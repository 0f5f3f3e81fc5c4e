#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Figure.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/ObservableObject.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"
#endif

#include <QColor>
#include <QString>

#include <optional>

namespace Norv::Vorerev::App::ViewModels::Strategies {

// The live quote of one leg account on the instance screen. The identity is set once by the
// owner before the row is listed; ticks then change the bid, ask, spread and tick time. Every
// text is computed when read. The quote ages: once it is older than its limit (StaleAfter) at
// the screen's last beat (AgeTo) it is marked stale with its age. Belongs to the UI thread.
class QuoteRow final : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(bool IsLegA READ IsLegA CONSTANT)
    Q_PROPERTY(bool IsLegB READ IsLegB CONSTANT)
    Q_PROPERTY(bool IsLegC READ IsLegC CONSTANT)
    Q_PROPERTY(QString RoleLabel READ RoleLabel CONSTANT)
    Q_PROPERTY(QString Initial READ Initial WRITE SetInitial NOTIFY StoredValuesChanged)
    Q_PROPERTY(QColor Tint READ Tint WRITE SetTint NOTIFY StoredValuesChanged)
    Q_PROPERTY(QString AccountPrimaryDisplay READ AccountPrimaryDisplay CONSTANT)
    Q_PROPERTY(QString SubText READ SubText CONSTANT)
    Q_PROPERTY(QString LatencyText READ LatencyText NOTIFY LatencyTextChanged)
    Q_PROPERTY(QString BidText READ BidText NOTIFY BidTextChanged)
    Q_PROPERTY(QString AskText READ AskText NOTIFY AskTextChanged)
    Q_PROPERTY(QString SpreadText READ SpreadText NOTIFY SpreadTextChanged)
    Q_PROPERTY(bool IsStale READ IsStale NOTIFY IsStaleChanged)
    Q_PROPERTY(QString AgeText READ AgeText NOTIFY AgeTextChanged)
public:
    struct Account {
        QString AccountId;
        QString Login;
        QString Server;
        QString Broker;
        QString ColorHex;
    };

    // The role and price digits are fixed for the row's life; Initial and Tint come from the
    // account (the first letter of its display name, "?" when it has none).
    // The age text is in the translator's language (none: no age text), and follows a settings
    // object's language switches by itself; not owned.
    QuoteRow(LegRole role, Account account, int digits, QObject* parent = nullptr,
             const ITranslator* translator = nullptr);

    // The digits of a symbol without a configured instrument: gold 2, yen crosses 3, else 5.
    static int FallbackDigits(const QString& symbol);

    LegRole Role() const { return m_role; }
    bool IsLegA() const { return m_role == LegRole::LegA; }
    bool IsLegB() const { return m_role == LegRole::LegB; }
    bool IsLegC() const { return m_role == LegRole::LegC; }
    QString RoleLabel() const;

    // Plain stores: their NOTIFY is never raised.
    QString Initial() const { return m_initial; }
    void SetInitial(const QString& value) { m_initial = value; }
    QColor Tint() const { return m_tint; }
    void SetTint(const QColor& value) { m_tint = value; }

    QString AccountPrimaryDisplay() const;
    QString SubText() const;
    QString LatencyText() const;
    QString BidText() const;
    QString AskText() const;
    QString SpreadText() const;

    int Digits() const { return m_digits; }
    const Norv::Base::Decimal& Bid() const { return m_bid; }
    void SetBid(const Norv::Base::Decimal& value);
    const Norv::Base::Decimal& Ask() const { return m_ask; }
    void SetAsk(const Norv::Base::Decimal& value);
    // Whole points are what the card shows; the stored value keeps two decimals.
    const Norv::Base::Decimal& SpreadPips() const { return m_spreadPips; }
    void SetSpreadPips(const Norv::Base::Decimal& value);
    const std::optional<Norv::Base::Instant>& LastTickAt() const { return m_lastTickAt; }
    void SetLastTickAt(const Norv::Base::Instant& value);
    bool HasTick() const { return m_lastTickAt.has_value(); }

    // The quote as a live figure (its bid, read at the tick time); not read before a tick.
    Figure Quote() const;
    // How old the quote may be before it is marked: the instance's quote age limit, else the
    // stale figure age. Announces what the change marks.
    void SetStaleAfter(const Norv::Base::TimeSpan& limit);
    const Norv::Base::TimeSpan& StaleAfter() const { return m_staleAfter; }
    // Stale at the last beat; a row before its first beat or tick is not.
    bool IsStale() const;
    // "52 s old" while stale, else empty.
    QString AgeText() const;
    // The screen's beat: the quote's age is judged at `now`; announces what changed.
    void AgeTo(const Norv::Base::Instant& now);
    // Announces the translated text (the age).
    void RefreshLocalizedText() { OnPropertyChanged(QStringLiteral("AgeText")); }

    // One tick of the leg: bid, ask, the spread in points (two decimals, ties to even) when
    // the point size is positive, then the tick time.
    void ApplyTick(const Norv::Base::Decimal& bid, const Norv::Base::Decimal& ask,
                   const Norv::Base::Decimal& pointSize, const Norv::Base::Instant& at);

signals:
    void StoredValuesChanged();
    void LatencyTextChanged();
    void BidTextChanged();
    void AskTextChanged();
    void SpreadTextChanged();
    void IsStaleChanged();
    void AgeTextChanged();

private:
    void RaiseAge(bool wasStale, const QString& wasAge);
    QString PriceText(const Norv::Base::Decimal& price) const;

    LegRole m_role;
    Account m_account;
    int m_digits;
    QString m_initial;
    QColor m_tint;
    Norv::Base::Decimal m_bid;
    Norv::Base::Decimal m_ask;
    Norv::Base::Decimal m_spreadPips;
    std::optional<Norv::Base::Instant> m_lastTickAt;
    const ITranslator* m_translator = nullptr;
    std::optional<Norv::Base::Instant> m_now;
    Norv::Base::TimeSpan m_staleAfter = Platforms::Abstractions::StaleFigureAge;
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
