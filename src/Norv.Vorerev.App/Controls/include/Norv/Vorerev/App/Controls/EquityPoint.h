#pragma once

// moc cannot read the standard library's concepts, which these headers pull in.
#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#endif

#include <QDateTime>
#include <QObject>
#include <QString>

namespace Norv::Vorerev::App::Controls {

// One live equity sample of an account: when it was read and the equity then. Immutable; a
// row of EquityPointList. QML sees the time as a date and the equity as invariant text.
class EquityPoint final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QDateTime At READ AtDateTime CONSTANT)
    Q_PROPERTY(QString Equity READ EquityText CONSTANT)
public:
    struct Value {
        Norv::Base::Instant At;
        Norv::Base::Decimal Equity;
        friend bool operator==(const Value&, const Value&) = default;
    };

    explicit EquityPoint(Value value, QObject* parent = nullptr) : QObject(parent), m_value(value) {}

    const Value& Sample() const noexcept { return m_value; }
    Norv::Base::Instant At() const noexcept { return m_value.At; }
    const Norv::Base::Decimal& Equity() const noexcept { return m_value.Equity; }

    QDateTime AtDateTime() const;
    QString EquityText() const;

private:
    Value m_value;
};

} // namespace Norv::Vorerev::App::Controls
