#include "Norv/Vorerev/App/ViewModels/SettingsViewModel.h"

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::App::ViewModels {

SettingsViewModel::SettingsViewModel(std::shared_ptr<IScreenSettings> settings,
                                     std::shared_ptr<Dialogs::ISupportFeedbackOpener> openFeedback, QObject* parent)
    : ScreenModelBase(parent), m_settings(std::move(settings)), m_openFeedback(std::move(openFeedback)) {
    if (!m_settings) {
        throw Norv::Base::ArgumentNullException("settings");
    }
    if (!m_openFeedback) {
        throw Norv::Base::ArgumentNullException("openFeedback");
    }
    // The opener outlives every run of the command (it is held here and by the container).
    m_openSupportFeedback = new AsyncRelayCommand(
        [opener = m_openFeedback](const QVariant&) { return opener->OpenAsync(); }, {}, this);
}

} // namespace Norv::Vorerev::App::ViewModels
