/*
 * Supplies the settings object that labels read their texts from: the one in the view model's
 * "Settings" property, or the shared fallback when there is none. The property is found by name
 * through the meta-object, so view models need no common base class. SetViewModel first moves the
 * connections and then resolves; later notifications or the view model's destruction lead to
 * resolving again.
 */
#include "Norv/Vorerev/App/Controls/LabelSource.h"

#include "Norv/Vorerev/App/Controls/ControlFallbackSettings.h"

#include <QMetaProperty>

namespace Norv::Vorerev::App::Controls {

namespace {

constexpr const char* kSettingsProperty = "Settings";

AppSettingsViewModel* SettingsOf(const QObject* viewModel) {
    if (!viewModel) {
        return nullptr;
    }
    const QMetaObject* meta = viewModel->metaObject();
    const int index = meta->indexOfProperty(kSettingsProperty);
    if (index < 0) {
        return nullptr;
    }
    const QVariant value = meta->property(index).read(viewModel);
    // Only a QObject pointer can be cast further; other property types count as having no
    // settings.
    if (!(value.metaType().flags() & QMetaType::PointerToQObject)) {
        return nullptr;
    }
    return qobject_cast<AppSettingsViewModel*>(value.value<QObject*>());
}

} // namespace

LabelSource::LabelSource(QObject* parent) : QObject(parent), m_settings(ControlFallbackSettings::Instance()) {}

LabelSource::~LabelSource() {
    disconnect(m_settingsNotify);
    disconnect(m_destroyed);
}

void LabelSource::SetViewModel(QObject* viewModel) {
    if (m_viewModel == viewModel) {
        return;
    }
    m_viewModel = viewModel;
    // The old connections are dropped before anything is announced, so the previous view model can
    // no longer trigger an update.
    Track();
    emit viewModelChanged();
    Resolve();
}

AppSettingsViewModel* LabelSource::Settings() const {
    return m_settings ? m_settings.data() : ControlFallbackSettings::Instance();
}

bool LabelSource::UsesFallback() const {
    return Settings() == ControlFallbackSettings::Instance();
}

void LabelSource::Track() {
    disconnect(m_settingsNotify);
    disconnect(m_destroyed);
    m_settingsNotify = {};
    m_destroyed = {};
    if (!m_viewModel) {
        return;
    }
    m_destroyed = connect(m_viewModel, &QObject::destroyed, this, [this] {
        disconnect(m_settingsNotify);
        m_settingsNotify = {};
        Resolve();
    });
    const QMetaObject* meta = m_viewModel->metaObject();
    const int index = meta->indexOfProperty(kSettingsProperty);
    if (index >= 0) {
        const QMetaProperty property = meta->property(index);
        if (property.hasNotifySignal()) {
            // The notify signal is known only at run time, so the slot is looked up by its exact
            // signature. Renaming the slot without changing this text would break the connection
            // with no compile error.
            m_settingsNotify = connect(m_viewModel, property.notifySignal(), this,
                                       metaObject()->method(metaObject()->indexOfSlot("OnViewModelSettingsChanged()")));
        }
    }
}

void LabelSource::Resolve() {
    AppSettingsViewModel* next = SettingsOf(m_viewModel);
    if (!next) {
        next = ControlFallbackSettings::Instance();
    }
    // Two view models that share one settings object cause viewModelChanged but no
    // settingsChanged.
    if (m_settings == next) {
        return;
    }
    m_settings = next;
    emit settingsChanged();
}

} // namespace Norv::Vorerev::App::Controls
