#pragma once

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"

#include <QObject>

#include <memory>
#include <vector>

class QQmlEngine;

// What the screen pages reach as the GalleryScreens singleton (import Norv.Gallery): the real
// start-up status and sign-in models over the gallery's settings object, in a fixed state.
class GalleryScreens final : public QObject {
    Q_OBJECT
public:
    explicit GalleryScreens(QQmlEngine* engine);
    ~GalleryScreens() override;

    Q_INVOKABLE QObject* status(const QString& headingKey, const QString& detailKey, bool locked);
    // updateState: 0 none, 1 recommended, 2 required.
    Q_INVOKABLE QObject* signIn(const QString& pairingCode, const QString& approveUrl, int remainingSeconds,
                                int updateState, const QString& latestVersion);
    // The support dialog's model shown in one stage (0 compose .. 4 failed), with or without
    // crash reporting; nothing it holds builds, sends, saves or copies.
    Q_INVOKABLE QObject* supportFeedback(int stage, bool sendAvailable);

private:
    std::shared_ptr<Norv::Vorerev::App::ViewModels::IScreenSettings> m_settings;
    std::shared_ptr<Norv::Vorerev::App::AppSettingsViewModel> m_appSettings;
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_clock;
    std::vector<std::shared_ptr<QObject>> m_models;
};
