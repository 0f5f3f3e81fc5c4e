/*
 * Carries lot text between a text box and a leg row in both directions. writeBack sends the box's
 * text to the row, and the row's LotText notification brings its text back into the box.
 * m_writingBack mutes the second path while the first one runs. Changing the target or the row
 * shows the current row's text at once.
 */
#include "Norv/Vorerev/App/Controls/LotInputFilter.h"

#include "Norv/Vorerev/App/Controls/LegConfigSlotState.h"

#include <QMetaProperty>
#include <QScopedValueRollback>

namespace Norv::Vorerev::App::Controls {

LotInputFilter::LotInputFilter(QObject* parent) : QObject(parent) {}

LotInputFilter::~LotInputFilter() {
    disconnect(m_lotTextNotify);
}

void LotInputFilter::SetTarget(QQuickItem* target) {
    if (m_target == target) {
        return;
    }
    m_target = target;
    emit targetChanged();
    OnRowLotTextChanged();
}

void LotInputFilter::SetRow(QObject* row) {
    if (m_row == row) {
        return;
    }
    // The old row must be disconnected before m_row changes, or its later lot texts would still
    // trigger updates here.
    disconnect(m_lotTextNotify);
    m_lotTextNotify = {};
    m_row = row;
    if (QObject* leg = LegRow()) {
        const QMetaObject* meta = leg->metaObject();
        // LegRow has already confirmed that LotText exists, so the index is valid.
        const QMetaProperty lotText = meta->property(meta->indexOfProperty("LotText"));
        if (lotText.hasNotifySignal()) {
            m_lotTextNotify = connect(leg, lotText.notifySignal(), this,
                                      metaObject()->method(metaObject()->indexOfSlot("OnRowLotTextChanged()")));
        }
    }
    emit rowChanged();
    OnRowLotTextChanged();
}

QObject* LotInputFilter::LegRow() const { return LegConfigSlotState::IsLegRow(m_row) ? m_row.data() : nullptr; }

QString LotInputFilter::BoxText() const { return m_target ? m_target->property("text").toString() : QString(); }

void LotInputFilter::Show(const QString& text) {
    if (m_target && BoxText() != text) {
        m_target->setProperty("text", text);
    }
}

void LotInputFilter::writeBack() {
    QObject* leg = LegRow();
    if (!leg || !m_target) {
        return;
    }
    // The row may notify while the property is being set. The guard keeps that from replacing what
    // the user is typing, and it is released on return.
    const QScopedValueRollback<bool> guard(m_writingBack, true);
    leg->setProperty("LotText", BoxText());
}

// Calls EndLotInput by name and directly, so it has run before this returns. The write guard is
// not set here, so a notification from the row can update the box.
void LotInputFilter::restore() {
    QObject* leg = LegRow();
    if (!leg || !m_target) {
        return;
    }
    // The leg announces its lot text when it took the box's lot; that shows it here.
    QMetaObject::invokeMethod(leg, "EndLotInput", Qt::DirectConnection);
}

void LotInputFilter::OnRowLotTextChanged() {
    if (m_writingBack) {
        return;
    }
    // A row without a LotInputIssue property yields an empty text, which counts as no issue, so
    // its lot text is shown.
    const QObject* leg = LegRow();
    // A text that is no lot stays as typed until the user changes it.
    if (leg && leg->property("LotInputIssue").toString().isEmpty()) {
        Show(leg->property("LotText").toString());
    }
}

} // namespace Norv::Vorerev::App::Controls
