#pragma once

#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/ScreenModelBase.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ISupportFeedbackOpener.h"

#include <memory>

namespace Norv::Vorerev::App::ViewModels {

// The Mine tab: the settings object and the diagnostics card's "report an issue" command. One
// for the whole run; the shells show it and never dispose it.
class SettingsViewModel final : public ScreenModelBase {
    Q_OBJECT
    Q_PROPERTY(QObject* Settings READ Settings CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* OpenSupportFeedbackCommand READ OpenSupportFeedbackCommand CONSTANT)

public:
    // ArgumentNullException naming "settings" or "openFeedback" when absent.
    SettingsViewModel(std::shared_ptr<IScreenSettings> settings, std::shared_ptr<Dialogs::ISupportFeedbackOpener> openFeedback,
                      QObject* parent = nullptr);

    QObject* Settings() const { return m_settings->SettingsObject(); }
    // Opens the support dialog over the main window; a second click while it is open does nothing.
    AsyncRelayCommand* OpenSupportFeedbackCommand() const { return m_openSupportFeedback; }

private:
    std::shared_ptr<IScreenSettings> m_settings;
    std::shared_ptr<Dialogs::ISupportFeedbackOpener> m_openFeedback;
    AsyncRelayCommand* m_openSupportFeedback = nullptr;
};

} // namespace Norv::Vorerev::App::ViewModels
