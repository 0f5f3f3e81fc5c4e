/*
 * Offers a found update and runs its installation. The version comes from the notifier's snapshot
 * at construction or later from the checker, whose finds are posted to the UI and taken in by
 * Offer(). The install command downloads and applies the update off the UI thread, and the later
 * command withdraws the offer. Offer(), Withdraw() and SetInstalling() end by having both commands
 * re-evaluate whether they can run.
 */
#include "Norv/Vorerev/App/ViewModels/UpdateOfferViewModel.h"

#include "../Detail/OffThread.h"

#include "Norv/Base/Exceptions.h"

#include <QPointer>

namespace Norv::Vorerev::App::ViewModels {

namespace {

template<class T>
void RequireForOffer(const std::shared_ptr<T>& value, const char* name) {
    if (!value) {
        throw Norv::Base::ArgumentNullException(name);
    }
}

} // namespace

UpdateOfferViewModel::UpdateOfferViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {
    // Settings and Checker may be null: without them the text does not follow the language and no
    // later finds arrive.
    RequireForOffer(m_deps.Notifier, "notifier");
    RequireForOffer(m_deps.Updates, "updates");
    RequireForOffer(m_deps.Translator, "translator");
    RequireForOffer(m_deps.Ui, "ui");
    m_install = new AsyncRelayCommand([this](QVariant) { return InstallAsync(); },
                                      [this](const QVariant&) { return IsOffered() && !m_installing && !IsPackageManaged(); }, this);
    m_later = new RelayCommand([this] { Withdraw(); }, [this] { return IsOffered() && !m_installing; }, this);
    // What the start already knew (the backend's answer, or an earlier find in this run).
    const auto snapshot = m_deps.Notifier->Current();
    if (snapshot.State != Services::Updates::UpdateCheckState::None && !snapshot.LatestVersion.empty()) {
        m_version = QString::fromStdString(snapshot.LatestVersion);
    }
    if (m_deps.Settings) {
        m_language = m_deps.Settings->SubscribeLanguageChanged([this] { emit OfferTextChanged(); });
    }
    if (m_deps.Checker) {
        if (auto* found = m_deps.Checker->Found()) {
            m_found = found->Subscribe([ui = m_deps.Ui, alive = std::weak_ptr<bool>(m_alive),
                                        self = QPointer<UpdateOfferViewModel>(this)](
                                           const Services::Updates::AppUpdateInfo& info) {
                const QString version = QString::fromStdString(info.TargetVersion);
                // The version is copied out before posting, so the posted call does not depend on
                // info.
                ui->Post([alive, self, version] {
                    if (alive.lock() && self) self->Offer(version);
                });
            });
        }
    }
}

UpdateOfferViewModel::~UpdateOfferViewModel() {
    // A find already posted sees the expired token and leaves the object alone.
    m_alive.reset();
    m_found.Dispose();
    m_language.Dispose();
}

QString UpdateOfferViewModel::OfferText() const {
    // A package-managed copy gets a text without a version; its install command stays disabled,
    // but later still works.
    if (IsPackageManaged()) {
        return m_deps.Translator->Translate(QString::fromLatin1(PackageManagedKey));
    }
    QString text = m_deps.Translator->Translate(QString::fromLatin1(OfferTextKey));
    text.replace(QStringLiteral("{0}"), m_version);
    return text;
}

void UpdateOfferViewModel::Offer(const QString& version) {
    if (version.isEmpty() || version == m_version) {
        return;
    }
    // With 1.2 offered, a find of 1.3 changes the text alone; IsOffered is announced only when
    // nothing was offered before.
    const bool was = IsOffered();
    m_version = version;
    emit OfferTextChanged();
    if (!was) emit IsOfferedChanged();
    m_install->NotifyCanExecuteChanged();
    m_later->NotifyCanExecuteChanged();
}

void UpdateOfferViewModel::Withdraw() {
    if (!IsOffered()) {
        return;
    }
    // Cleared before the signals, so listeners read the withdrawn state; the same version can be
    // offered again afterwards.
    m_version.clear();
    // Later: the sign-in screen's "remind me later" forgets it the same way.
    m_deps.Notifier->Dismiss();
    emit IsOfferedChanged();
    emit OfferTextChanged();
    m_install->NotifyCanExecuteChanged();
    m_later->NotifyCanExecuteChanged();
}

void UpdateOfferViewModel::SetInstalling(bool installing) {
    if (m_installing == installing) return;
    m_installing = installing;
    emit IsInstallingChanged();
    m_install->NotifyCanExecuteChanged();
    m_later->NotifyCanExecuteChanged();
}

QCoro::Task<void> UpdateOfferViewModel::InstallAsync() {
    if (!IsOffered() || m_installing || IsPackageManaged()) {
        co_return;
    }
    SetInstalling(true);
    // The object may be destroyed during the wait, so members are touched again only after this
    // pointer is tested.
    QPointer<UpdateOfferViewModel> self(this);
    bool nothingNewer = false;
    try {
        // Download, check and apply block (feed, package, helper); off the UI thread. On success
        // the program closes its orderly way and the new version starts.
        auto updates = m_deps.Updates;
        // The task holds its own reference to the service. If Download throws, ApplyAndRestart is
        // not reached.
        Detail::OffThread<void> run([updates] {
            updates->Download({}, {});
            updates->ApplyAndRestart();
        });
        co_await run;
    } catch (const Services::Updates::NoUpdateAvailableException&) {
        nothingNewer = true;
    } catch (...) {
        // Said by the update service in a toast, with its reason; the offer stays.
    }
    if (!self) co_return;
    SetInstalling(false);
    // The offer is taken back only when there was nothing newer; after other failures it stands
    // and can be tried again.
    if (nothingNewer) Withdraw();
}

} // namespace Norv::Vorerev::App::ViewModels
