#pragma once

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/ViewModels/Login/DeviceLoginViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Startup/StartupStatusViewModel.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class QQmlEngine;

namespace Norv::Testing {

// What the screen tests reach as the LoginScenes singleton (import Norv.Testing.Login): real
// start-up status and sign-in models over the run's settings object, whose launcher and
// clipboard record what reached them. The pairing service never answers, so a model stays in
// the state a test put it in.
class LoginScenes final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList launched READ Launched NOTIFY recorded)
    Q_PROPERTY(QStringList copied READ Copied NOTIFY recorded)
public:
    explicit LoginScenes(QQmlEngine* engine);
    ~LoginScenes() override;

    QStringList Launched() const { return m_launched; }
    QStringList Copied() const { return m_copied; }

    Q_INVOKABLE QObject* status(const QString& headingKey, const QString& detailKey, bool locked);
    Q_INVOKABLE QObject* signIn(const QString& pairingCode, const QString& approveUrl, int remainingSeconds);
    // 0 none, 1 recommended, 2 required.
    Q_INVOKABLE void setUpdate(QObject* signInModel, int state, const QString& latestVersion);
    Q_INVOKABLE void setVisualPhase(QObject* signInModel, const QString& name);
    Q_INVOKABLE void reset();

    void RecordLaunch(const QString& address);
    void RecordCopy(const QString& text);

signals:
    void recorded();

private:
    std::shared_ptr<Norv::Vorerev::App::ViewModels::IScreenSettings> m_settings;
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_clock;
    std::vector<std::shared_ptr<QObject>> m_models;
    QStringList m_launched;
    QStringList m_copied;
};

} // namespace Norv::Testing
