/*
 * Turns a review source into the texts a review card binds to. Setting a view model ends the old
 * connections, follows the notify signals of the objects the source names, and refreshes. After
 * that, a signal from one of those objects runs Refresh, which rebuilds the whole value set and
 * announces it. The connections share one list, so a single Unsubscribe ends them together. When
 * SourceOf finds no review source, the card holds default values.
 */
#include "Norv/Vorerev/App/Controls/ReviewCardModel.h"

#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include <QJSValue>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QVariantMap>

#include <set>

namespace Norv::Vorerev::App::Controls {

namespace {

// A value set from QML can arrive wrapped in a QJSValue, so it is unwrapped first. The flag test
// then gives null for a number, a string or undefined.
QObject* ObjectOf(const QVariant& value) {
    const QVariant v = value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
    return v.metaType().flags() & QMetaType::PointerToQObject ? v.value<QObject*>() : nullptr;
}

} // namespace

ReviewCardModel::ReviewCardModel(QObject* parent) : QObject(parent) {}

ReviewCardModel::~ReviewCardModel() { Unsubscribe(); }

void ReviewCardModel::SetViewModel(QObject* value) {
    if (m_viewModel == value) {
        return;
    }
    // Must come before the new connections are added, since it clears the list they go into.
    Unsubscribe();
    m_viewModel = value;
    if (value) {
        // Connected even when the object is no review source, because m_viewModel points to it
        // either way.
        m_connections.push_back(connect(value, &QObject::destroyed, this, &ReviewCardModel::OnViewModelDestroyed));
    }
    if (const IReviewSource* source = SourceOf(value)) {
        Subscribe(*source);
    }
    // Sent before Refresh, so a listener that reads a text here still gets the previous source's.
    emit viewModelChanged();
    Refresh();
}

void ReviewCardModel::SetViewModelValue(const QVariant& value) { SetViewModel(ObjectOf(value)); }

void ReviewCardModel::Subscribe(const IReviewSource& wizard) {
    for (QObject* object : wizard.ReviewNotifiers()) {
        Follow(object);
    }
}

// Every change notification of the object refreshes the card, whatever it names.
void ReviewCardModel::Follow(QObject* object) {
    if (!object) {
        return;
    }
    // Looked up by signature text, so Refresh must remain a slot without parameters. A rename
    // would still compile, but the lookup would give -1.
    static const int refresh = ReviewCardModel::staticMetaObject.indexOfSlot("Refresh()");
    const QMetaObject* meta = object->metaObject();
    // Several properties may share one notify signal. With three on the same signal, the set
    // leaves one connection, and one emission refreshes once instead of three times.
    std::set<int> notifiers;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal()) {
            notifiers.insert(property.notifySignalIndex());
        }
    }
    for (const int signal : notifiers) {
        m_connections.push_back(QMetaObject::connect(object, signal, this, refresh));
    }
}

void ReviewCardModel::Unsubscribe() {
    for (const QMetaObject::Connection& c : m_connections) {
        disconnect(c);
    }
    m_connections.clear();
}

void ReviewCardModel::OnViewModelDestroyed() {
    Unsubscribe();
    // Cleared before Refresh: destroyed is sent from the QObject destructor, when the source's own
    // part is already gone and must not be called.
    m_viewModel = nullptr;
    emit viewModelChanged();
    Refresh();
}

void ReviewCardModel::Refresh() {
    const IReviewSource* source = SourceOf(m_viewModel);
    if (!source) {
        m_values = ReviewValues{};
    } else {
        AppSettingsViewModel* settings = source->ReviewSettings();
        // Without a settings object a key reads as itself, as a key the table lacks does.
        const ReviewTranslate translate = [settings](const QString& key) {
            return settings ? settings->Translate(key) : key;
        };
        m_values = BuildReviewValues(source->BuildReviewInput(), translate);
    }
    // The values are complete before the first signal, so a listener never sees a mix of old and
    // new. Nothing is compared, so a refresh announces unchanged texts too. A field added to
    // ReviewValues needs its signal in this list.
    emit RcTitleChanged();
    emit ProductTextChanged();
    emit DirectionTextChanged();
    emit ExecutionsTextChanged();
    emit EntryBandTextChanged();
    emit ExitPolicyTextChanged();
    emit LegASubtitleChanged();
    emit LegABrokerChanged();
    emit LegAInitialChanged();
    emit LegATintChanged();
    emit LegBSubtitleChanged();
    emit LegBBrokerChanged();
    emit LegBInitialChanged();
    emit LegBTintChanged();
    emit LegCSubtitleChanged();
    emit LegCBrokerChanged();
    emit LegCInitialChanged();
    emit LegCTintChanged();
    emit LegASymLotChanged();
    emit LegBSymLotChanged();
    emit LegCSymLotChanged();
    emit EntryQualityFloorTextChanged();
    emit SurvivorTextChanged();
    emit AllowedHoursTextChanged();
    emit MaxQuoteAgeTextChanged();
    emit MaxSpreadTextChanged();
    emit MaxQuoteTimeDiffTextChanged();
    emit BasisJumpTextChanged();
    emit EntryModeTextChanged();
    emit EntryQualityProtectionTextChanged();
    emit OpenFailureProtectionTextChanged();
    emit CloseOrdersTextChanged();
    emit CloseFailureProtectionTextChanged();
    emit BackupTriggersTextChanged();
    emit BackupDirectionTextChanged();
    emit BackupTpTextChanged();
    emit BackupSlTextChanged();
    emit HasLegCChanged();
    emit HasReviewBlockingIssuesChanged();
    emit ReviewBlockingLinesChanged();
    emit AuditLinesChanged();
}

} // namespace Norv::Vorerev::App::Controls
