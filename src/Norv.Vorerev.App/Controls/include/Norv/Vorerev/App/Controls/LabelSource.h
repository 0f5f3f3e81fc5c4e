#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// The settings object a labelled control takes its captions from: the `Settings` of its view
// model when that is a settings object, else the controls' fallback object. It follows a new
// view model, a change of the view model's `Settings` and the view model's destruction, so
// captions bound to `settings.<Text>` always show the current object's current language.
class LabelSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* viewModel READ ViewModel WRITE SetViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* settings READ Settings NOTIFY settingsChanged)
    Q_PROPERTY(bool usesFallback READ UsesFallback NOTIFY settingsChanged)
public:
    explicit LabelSource(QObject* parent = nullptr);
    ~LabelSource() override;

    QObject* ViewModel() const { return m_viewModel; }
    void SetViewModel(QObject* viewModel);
    // Never null.
    AppSettingsViewModel* Settings() const;
    bool UsesFallback() const;

signals:
    void viewModelChanged();
    void settingsChanged();

private slots:
    void OnViewModelSettingsChanged() { Resolve(); }

private:
    void Track();
    void Resolve();

    QPointer<QObject> m_viewModel;
    QPointer<AppSettingsViewModel> m_settings;
    QMetaObject::Connection m_settingsNotify;
    QMetaObject::Connection m_destroyed;
};

} // namespace Norv::Vorerev::App::Controls
