#include "Norv/Vorerev/App/Controls/LotInputFilter.h"

#include "Norv/Vorerev/App/Controls/LegConfigSlotState.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#endif

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMetaProperty>
#include <QScopedValueRollback>

#include <algorithm>

namespace Norv::Vorerev::App::Controls {

namespace {

using Norv::Base::Decimal;

bool IsLotChar(QChar c) { return (c >= u'0' && c <= u'9') || c == u'.'; }

std::optional<Decimal> ParseLot(const QString& text) { return Decimal::TryParseFloat(text.toStdString()); }

// The typed text an event carries; empty for editing keys and shortcuts other than paste,
// which carries the clipboard's text.
QString TypedText(const QEvent& event) {
    if (event.type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(event);
        if (key.matches(QKeySequence::Paste)) {
            const QClipboard* clipboard = QGuiApplication::clipboard();
            return clipboard ? clipboard->text() : QString();
        }
        if (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
            return {};
        }
        const QString text = key.text();
        if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); })) {
            return {};
        }
        return text;
    }
    if (event.type() == QEvent::InputMethod) {
        return static_cast<const QInputMethodEvent&>(event).commitString();
    }
    return {};
}

} // namespace

LotInputFilter::LotInputFilter(QObject* parent) : QObject(parent) {}

LotInputFilter::~LotInputFilter() {
    disconnect(m_lotTextNotify);
    if (m_target) {
        m_target->removeEventFilter(this);
    }
}

void LotInputFilter::SetTarget(QQuickItem* target) {
    if (m_target == target) {
        return;
    }
    if (m_target) {
        m_target->removeEventFilter(this);
    }
    m_target = target;
    if (m_target) {
        m_target->installEventFilter(this);
    }
    emit targetChanged();
    OnRowLotTextChanged();
}

void LotInputFilter::SetRow(QObject* row) {
    if (m_row == row) {
        return;
    }
    disconnect(m_lotTextNotify);
    m_lotTextNotify = {};
    m_row = row;
    if (QObject* leg = LegRow()) {
        const QMetaObject* meta = leg->metaObject();
        const QMetaProperty lotText = meta->property(meta->indexOfProperty("LotText"));
        if (lotText.hasNotifySignal()) {
            m_lotTextNotify = connect(leg, lotText.notifySignal(), this,
                                      metaObject()->method(metaObject()->indexOfSlot("OnRowLotTextChanged()")));
        }
    }
    emit rowChanged();
    OnRowLotTextChanged();
}

bool LotInputFilter::AcceptsTypedText(const QString& current, const QString& input) {
    return AcceptsEdit(current, input, static_cast<int>(current.size()), static_cast<int>(current.size()));
}

bool LotInputFilter::AcceptsEdit(const QString& current, const QString& input, int from, int to) {
    if (input.isEmpty()) {
        return true;
    }
    if (!std::all_of(input.begin(), input.end(), IsLotChar)) {
        return false;
    }
    const int size = static_cast<int>(current.size());
    from = std::clamp(from, 0, size);
    to = std::clamp(to, from, size);
    const QString result = current.left(from) + input + current.mid(to);
    const auto point = result.indexOf(u'.');
    if (point < 0) {
        return true;
    }
    // One point and at most two decimals: a finer lot is never shown rounded.
    return result.indexOf(u'.', point + 1) < 0 && result.size() - point - 1 <= MaxDecimals;
}

std::optional<QString> LotInputFilter::CappedText(const QString& text) {
    if (text.trimmed().isEmpty() || text == QStringLiteral(".")) {
        return std::nullopt;
    }
    const std::optional<Decimal> value = ParseLot(text);
    if (!value || *value <= Decimal::Parse(LimitText)) {
        return std::nullopt;
    }
    return QString::fromLatin1(LimitText);
}

bool LotInputFilter::IsNumber(const QString& text) { return ParseLot(text).has_value(); }

bool LotInputFilter::IsLot(const QString& text) {
    const auto value = ParseLot(text);
    return value && Decimal::Round(*value, MaxDecimals, Norv::Base::MidpointRounding::AwayFromZero) == *value;
}

// The typed text replaces the selection, or goes in at the caret when there is none.
int LotInputFilter::EditFrom() const {
    const int from = m_target->property("selectionStart").toInt();
    const int to = m_target->property("selectionEnd").toInt();
    return from == to ? m_target->property("cursorPosition").toInt() : from;
}

int LotInputFilter::EditTo() const {
    const int from = m_target->property("selectionStart").toInt();
    const int to = m_target->property("selectionEnd").toInt();
    return from == to ? m_target->property("cursorPosition").toInt() : to;
}

QObject* LotInputFilter::LegRow() const { return LegConfigSlotState::IsLegRow(m_row) ? m_row.data() : nullptr; }

QString LotInputFilter::BoxText() const { return m_target ? m_target->property("text").toString() : QString(); }

void LotInputFilter::Show(const QString& text) {
    if (m_target && BoxText() != text) {
        m_target->setProperty("text", text);
    }
}

void LotInputFilter::cap() {
    if (m_capping || !m_target) {
        return;
    }
    const std::optional<QString> capped = CappedText(BoxText());
    if (!capped) {
        return;
    }
    const QScopedValueRollback<bool> guard(m_capping, true);
    if (QObject* leg = LegRow()) {
        leg->setProperty("Lot", *capped);
    }
    Show(*capped);
    m_target->setProperty("cursorPosition", static_cast<int>(capped->size()));
}

void LotInputFilter::writeBack() {
    QObject* leg = LegRow();
    if (!leg || !m_target) {
        return;
    }
    const QScopedValueRollback<bool> guard(m_writingBack, true);
    leg->setProperty("LotText", BoxText());
}

void LotInputFilter::restore() {
    const QObject* leg = LegRow();
    if (!leg || !m_target || IsLot(BoxText())) {
        return;
    }
    Show(leg->property("LotText").toString());
}

void LotInputFilter::OnRowLotTextChanged() {
    if (m_writingBack) {
        return;
    }
    if (const QObject* leg = LegRow()) {
        Show(leg->property("LotText").toString());
    }
}

bool LotInputFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target) {
        const QString typed = TypedText(*event);
        if (!typed.isEmpty() && !AcceptsEdit(BoxText(), typed, EditFrom(), EditTo())) {
            if (event->type() == QEvent::InputMethod) {
                // Drop the commit but let a preedit change through, so the composition ends.
                auto* im = static_cast<QInputMethodEvent*>(event);
                QInputMethodEvent cleared(im->preeditString(), im->attributes());
                QCoreApplication::sendEvent(watched, &cleared);
            }
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Norv::Vorerev::App::Controls
