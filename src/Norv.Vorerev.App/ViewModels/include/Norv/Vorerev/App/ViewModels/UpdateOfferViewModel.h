#pragma once

#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/Services/Updates/IAppUpdateService.h"
#include "Norv/Vorerev/App/Services/Updates/IUpdateBackgroundChecker.h"
#include "Norv/Vorerev/App/Services/Updates/IUpdateNotifier.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"

#include <QObject>
#include <QString>

#include <memory>

namespace Norv::Vorerev::App::ViewModels {

// The signed-in window's offer of an update: shown when the background check finds one (or the
// start already knew of one), with "install now" (download, check, close and apply, as the
// sign-in screen's prompt does) and "later" (the offer goes until the next find). A refusal is
// said by the update service in a toast; the offer stays for another try.
class UpdateOfferViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool IsOffered READ IsOffered NOTIFY IsOfferedChanged)
    Q_PROPERTY(QString OfferText READ OfferText NOTIFY OfferTextChanged)
    Q_PROPERTY(QString InstallLabel READ InstallLabel NOTIFY OfferTextChanged)
    Q_PROPERTY(QString LaterLabel READ LaterLabel NOTIFY OfferTextChanged)
    Q_PROPERTY(bool IsInstalling READ IsInstalling NOTIFY IsInstallingChanged)
    Q_PROPERTY(bool IsPackageManaged READ IsPackageManaged CONSTANT)
    Q_PROPERTY(QObject* InstallCommand READ InstallCommand CONSTANT)
    Q_PROPERTY(QObject* LaterCommand READ LaterCommand CONSTANT)

public:
    struct Dependencies {
        std::shared_ptr<Services::Updates::IUpdateBackgroundChecker> Checker;
        std::shared_ptr<Services::Updates::IUpdateNotifier> Notifier;
        std::shared_ptr<Services::Updates::IAppUpdateService> Updates;
        std::shared_ptr<const ITranslator> Translator;
        std::shared_ptr<IUiPost> Ui;
        // When given, the words follow its language as it changes.
        std::shared_ptr<IScreenSettings> Settings;
    };

    static constexpr const char* OfferTextKey = "UpdateOfferText";
    static constexpr const char* InstallKey = "UpdateOfferInstall";
    static constexpr const char* LaterKey = "UpdateOfferLater";
    static constexpr const char* PackageManagedKey = "LoginUpdPackageManaged";

    // ArgumentNullException naming the first missing one of "notifier", "updates", "translator",
    // "ui"; without a checker only what the start knew is offered.
    explicit UpdateOfferViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~UpdateOfferViewModel() override;

    bool IsOffered() const { return !m_version.isEmpty(); }
    QString OfferText() const;
    QString InstallLabel() const { return m_deps.Translator->Translate(QString::fromLatin1(InstallKey)); }
    QString LaterLabel() const { return m_deps.Translator->Translate(QString::fromLatin1(LaterKey)); }
    bool IsInstalling() const { return m_installing; }
    bool IsPackageManaged() const { return m_deps.Updates->IsPackageManaged(); }
    QObject* InstallCommand() const { return m_install; }
    QObject* LaterCommand() const { return m_later; }

    // Runs the install to its end (tests, and the command's own work).
    QCoro::Task<void> InstallAsync();

signals:
    void IsOfferedChanged();
    void OfferTextChanged();
    void IsInstallingChanged();

private:
    void Offer(const QString& version);
    void Withdraw();
    void SetInstalling(bool installing);

    Dependencies m_deps;
    QString m_version;
    bool m_installing = false;
    AsyncRelayCommand* m_install = nullptr;
    RelayCommand* m_later = nullptr;
    Norv::Base::Subscription m_found;
    Norv::Base::Subscription m_language;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Norv::Vorerev::App::ViewModels
