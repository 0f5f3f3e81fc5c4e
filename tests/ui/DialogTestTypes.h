#pragma once

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/SupportFeedbackFakes.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include <QObject>

#include <memory>
#include <vector>

class QQmlEngine;

namespace Norv::Testing {

// What the dialog tests reach as the DialogScenes singleton (import Norv.Testing.Dialogs): real
// support-feedback models over the run's settings object and fakes. The save picker answers
// "cancelled" and records what it was asked, so a model stays in the stage a test put it in.
class DialogScenes final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int pickerRequests READ PickerRequests)
public:
    explicit DialogScenes(QQmlEngine* engine);
    ~DialogScenes() override;

    int PickerRequests() const { return static_cast<int>(m_picker->Requests.size()); }

    Q_INVOKABLE QObject* supportFeedback(bool sendAvailable);
    // Shows a stage (0 compose .. 4 failed) with its texts, without running anything.
    Q_INVOKABLE void showStage(QObject* model, int stage, const QString& status, const QString& externalId,
                               const QString& localPath);

private:
    std::shared_ptr<Norv::Vorerev::App::AppSettingsViewModel> m_settings;
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_clock;
    std::shared_ptr<FakeSavePicker> m_picker;
    std::vector<std::shared_ptr<QObject>> m_models;
};

} // namespace Norv::Testing
